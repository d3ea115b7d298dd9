// V-Chip (card model 164): the capture's caption pin teed into the V-Chip decoder, and IAtvVChip
// with its hold: a rating read once is reported until 6000 ms pass without a new one.
#include <utility>

#include "graph/analog/catvctrl.h"
#include "graph/core/graph_log.h"
#include "platform/analog/csmarttee.h"
#include "platform/user/message.h"

HRESULT CATVCtrl::ConnectVChipDecoder(IPin* caption) {
  if (!caption) return E_POINTER;
  if (!m_pGraphBuilder) return E_FAIL;
  ComPtr<IBaseFilter> tee;
  ComPtr<IPin> teeIn, teeOut;
  if (SUCCEEDED(CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                 reinterpret_cast<void**>(&tee))) &&
      SUCCEEDED(m_pGraphBuilder->AddFilter(tee.Get(), u"Smart Tee(VChip)")) &&
      SUCCEEDED(GetPin(tee.Get(), PINDIR_INPUT, 0, &teeIn)) && teeIn &&
      SUCCEEDED(m_pGraphBuilder->ConnectDirect(caption, teeIn.Get(), nullptr)))
    GetPin(tee.Get(), PINDIR_OUTPUT, 1, &teeOut);
  if (!teeOut || FAILED(m_ZelkFilters.CreateVChipDecoder())) return E_FAIL;
  ComPtr<IBaseFilter> decoder = m_ZelkFilters.GetVChipDecoder();
  ComPtr<IPin> input;
  if (SUCCEEDED(m_pGraphBuilder->AddFilter(decoder.Get(), CCorvexaFilters::GetVChipDecoderName())) &&
      SUCCEEDED(GetPin(decoder.Get(), PINDIR_INPUT, 0, &input)) && input &&
      SUCCEEDED(m_pGraphBuilder->ConnectDirect(teeOut.Get(), input.Get(), nullptr)))
    return S_OK;
  return E_FAIL;  // what was added stays in the graph
}

HRESULT CATVCtrl::GetVChipRatingLevel(LONG* system, LONG* level, LONG* attributes) {
  LogMessage(1, "[ATV][GetVChipRatingLevel][ENTRY] ");
  INT read[3] = {0, 0, 0};
  if (m_ZelkFilters.GetVChipRating(&read[0], &read[1], &read[2]) != 0) return E_FAIL;
  LONG rating[3];
  if (read[0] == 255 && read[1] == 255 && read[2] == 0) {
    std::lock_guard<std::mutex> hold(m_sharedLock);
    for (int i = 0; i < 3; ++i) rating[i] = m_nVChipRating[i];
  } else {
    m_ZelkFilters.ResetVChipRating();
    UINT old;
    {
      std::lock_guard<std::mutex> hold(m_sharedLock);
      old = std::exchange(m_uVChipHoldTimer, 0u);
      for (int i = 0; i < 3; ++i) rating[i] = m_nVChipRating[i] = read[i];
    }
    // Killed outside the lock: a kill waits for a tick in flight, which takes the lock.
    if (old) timeKillEvent(old);
    StartVChipHold();
  }
  if (system) *system = rating[0];
  if (level) *level = rating[1];
  if (attributes) *attributes = rating[2];
  return S_OK;
}

HRESULT CATVCtrl::SetRatingInfoCallBack(AtvRatingCallback callback, void* context) {
  LogMessage(1, "[ATV][SetRatingInfoCallBack][ENTRY] ");
  m_ZelkFilters.SetVChipRatingCallback(callback, context);
  return S_OK;
}
