// Records that hold object lists of records: classes and objects share one numbering across
// the nesting, in the order they first appear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/archive.h"
#include "platform/mfc/list.h"
#include "platform/testing/hex_bytes.h"

class CNote : public CObject {
  DECLARE_SERIAL(CNote)
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << value;
    } else {
      ar >> value;
    }
  }
  LONG value = 0;
};
IMPLEMENT_SERIAL(CNote, CObject, 1)

class CEvent : public CObject {
  DECLARE_SERIAL(CEvent)
 public:
  ~CEvent() override {
    for (POSITION pos = notes.GetHeadPosition(); pos;) delete notes.GetNext(pos);
  }
  void Serialize(CArchive& ar) override {
    notes.Serialize(ar);
    if (ar.IsStoring()) {
      ar << title;
    } else {
      ar >> title;
    }
  }
  CObList notes;
  CString title;
};
IMPLEMENT_SERIAL(CEvent, CObject, 1)

class CGuide : public CObject {
  DECLARE_SERIAL(CGuide)
 public:
  ~CGuide() override {
    for (CEvent* event : events) delete event;
  }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << id << static_cast<LONG>(events.size());
      for (CEvent* event : events) ar << event;
    } else {
      LONG count = 0;
      ar >> id >> count;
      // Each event takes at least its two tag bytes.
      if (count < 0) throw CArchiveException(CArchiveException::badIndex);
      ar.RequireBytes(2 * static_cast<ULONGLONG>(count));
      for (LONG i = 0; i < count; ++i) {
        events.push_back(static_cast<CEvent*>(ar.ReadOwnedObject(RUNTIME_CLASS(CEvent))));
      }
    }
  }
  LONG id = 0;
  std::vector<CEvent*> events;
};
IMPLEMENT_SERIAL(CGuide, CObject, 2)

// A record that may hold another of its kind, as a damaged file can make any record do.
class CLink : public CObject {
  DECLARE_SERIAL(CLink)
 public:
  ~CLink() override { delete next; }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << static_cast<const CObject*>(next);
    } else {
      next = static_cast<CLink*>(ar.ReadOwnedObject(RUNTIME_CLASS(CLink)));
    }
  }
  CLink* next = nullptr;
};
IMPLEMENT_SERIAL(CLink, CObject, 1)

namespace {

const char* const kGuide =
    "FFFF 0200 0600 434775696465"   // class 1 "CGuide", schema 2; the guide is object 2
    "2A000000"                      // id 42
    "02000000"                      // two events
    "FFFF 0100 0600 434576656E74"   // class 3 "CEvent"; event is object 4
    "0100"                          //   one note
    "FFFF 0100 0500 434E6F7465"     //   class 5 "CNote"; note is object 6
    "01000000"                      //     value 1
    "FFFEFF 01 4100"                //   title "A"
    "0380"                          // class 3 again; event is object 7
    "0100"                          //   one note
    "0580"                          //   class 5 again; note is object 8
    "02000000"                      //     value 2
    "FFFEFF 01 4200";               //   title "B"

// `depth` links in a chain, as the archive stores them: the class once, then a class tag each.
std::vector<BYTE> chainBytes(int depth) {
  std::vector<BYTE> bytes = HexBytes("FFFF 0100 0500 434C696E6B");  // new class "CLink", schema 1
  for (int i = 1; i < depth; ++i) {
    bytes.push_back(0x01);  // class 1 again
    bytes.push_back(0x80);
  }
  bytes.push_back(0x00);  // the last link holds null
  bytes.push_back(0x00);
  return bytes;
}

TEST(NestedRecordsTest, NestingIsBoundedSoNoFileExhaustsTheStack) {
  const struct {
    int depth;
    bool loads;
  } cases[] = {{1, true}, {64, true}, {65, false}, {200000, false}};
  for (const auto& c : cases) {
    const std::vector<BYTE> bytes = chainBytes(c.depth);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    if (c.loads) {
      CObject* loaded = ar.ReadObject(nullptr);
      int links = 0;
      for (auto* link = dynamic_cast<CLink*>(loaded); link; link = link->next) ++links;
      EXPECT_EQ(links, c.depth);
      delete loaded;
    } else {
      try {
        delete ar.ReadObject(nullptr);
        ADD_FAILURE() << c.depth << " levels loaded";
      } catch (const CArchiveException& error) {
        EXPECT_EQ(error.m_cause, CArchiveException::badIndex) << c.depth;
      }
    }
  }
}

TEST(NestedRecordsTest, StoreNumbersClassesAcrossNesting) {
  CGuide guide;
  guide.id = 42;
  for (LONG i = 1; i <= 2; ++i) {
    auto* event = new CEvent;
    auto* note = new CNote;
    note->value = i;
    event->notes.AddTail(note);
    event->title = CString(static_cast<WCHAR>(u'A' + i - 1));
    guide.events.push_back(event);
  }
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  ar << &guide;
  ar.Close();
  EXPECT_EQ(file.Data(), HexBytes(kGuide));
}

TEST(NestedRecordsTest, LoadRebuildsTheTree) {
  std::vector<BYTE> bytes = HexBytes(kGuide);
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  CGuide* guide = nullptr;
  ar >> guide;
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->id, 42);
  ASSERT_EQ(guide->events.size(), 2u);
  EXPECT_EQ(guide->events[1]->title, u"B");
  ASSERT_EQ(guide->events[1]->notes.GetCount(), 1);
  EXPECT_EQ(static_cast<CNote*>(guide->events[1]->notes.GetHead())->value, 2);
  delete guide;
}

TEST(NestedRecordsTest, DamagedGuideNeverCrashesOrLeaks) {
  const std::vector<BYTE> full = HexBytes(kGuide);
  for (size_t at = 0; at < full.size(); ++at) {
    for (BYTE flip : {0x01, 0x02, 0x80, 0xFF}) {
      std::vector<BYTE> bad = full;
      bad[at] ^= flip;
      CMemFile file(bad.data(), static_cast<UINT>(bad.size()));
      CArchive ar(&file, CArchive::load);
      try {
        CGuide* guide = nullptr;
        ar >> guide;
        delete guide;
      } catch (const CArchiveException&) {
      }
    }
  }
}

}  // namespace
