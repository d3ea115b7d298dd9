// The player's own exception classes. Lookups that fail throw std::invalid_argument instead;
// these exist for code that wants a message-carrying type of its own.
#pragma once

#include "platform/mfc/cstring.h"

class CZelkException {
 public:
  virtual CString GetMessage() const = 0;

 protected:
  CZelkException() = default;
  ~CZelkException() = default;  // not deleted through the base

  CString m_message;
};

class CNullException : public CZelkException {
 public:
  explicit CNullException(const CString& message) { m_message = message; }
  ~CNullException() = default;
  CString GetMessage() const override { return m_message; }
};
