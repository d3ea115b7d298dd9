// A sample carrying a decoded picture by reference: a reader wanting bytes gets the picture
// packed into the sample's buffer (rows without padding), once, however many readers ask at once;
// the producer's picture is let go when packed or when the sample goes back to its allocator.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/dshow/base/cmemallocator.h"
#include "platform/dshow/core/sample_picture.h"

namespace sample_picture_test {

// A picture in padded rows, as a decoder keeps it: every byte says where it is, padding is 0xEE.
struct PaddedPicture {
  int width, height, stride;
  std::vector<BYTE> planes[3];
  // Describes the planes without copying them. The pointers lead into this object's vectors, so a
  // view is valid only as long as the picture lives. The two chroma planes have half the luma
  // stride.
  SamplePlanes View() const {
    SamplePlanes view;
    view.width = width;
    view.height = height;
    for (int p = 0; p < 3; ++p) {
      view.data[p] = planes[p].data();
      view.stride[p] = p == 0 ? stride : stride / 2;
    }
    return view;
  }
};

std::shared_ptr<PaddedPicture> MakePicture(int width, int height) {
  auto picture = std::make_shared<PaddedPicture>();
  picture->width = width;
  picture->height = height;
  // Rounds the width up to a multiple of 64 and adds another 64, so there is padding even when the
  // width is a multiple already: 320 gives 384, and 350 gives 384 + 64 = 448.
  picture->stride = (width + 63) / 64 * 64 + 64;
  for (int p = 0; p < 3; ++p) {
    // Chroma planes are half the size rounded up, so a 17x9 picture has chroma planes of 9x5.
    const int w = p == 0 ? width : (width + 1) / 2, h = p == 0 ? height : (height + 1) / 2;
    const int stride = p == 0 ? picture->stride : picture->stride / 2;
    // Fills the whole plane with the padding value first; the loop below then overwrites only the
    // visible part of each row.
    picture->planes[p].assign(static_cast<size_t>(stride) * h, 0xEE);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) picture->planes[p][static_cast<size_t>(y) * stride + x] = static_cast<BYTE>(p * 80 + y * 7 + x);
  }
  return picture;
}

// The same picture as tightly packed I420.
std::vector<BYTE> Packed(const PaddedPicture& picture) {
  // Takes w bytes from each row and skips the rest of the stride. For 17x9 that makes 17 * 9 + 2 *
  // 9 * 5 = 243 bytes.
  std::vector<BYTE> out;
  for (int p = 0; p < 3; ++p) {
    const int w = p == 0 ? picture.width : (picture.width + 1) / 2;
    const int h = p == 0 ? picture.height : (picture.height + 1) / 2;
    const int stride = p == 0 ? picture.stride : picture.stride / 2;
    for (int y = 0; y < h; ++y)
      out.insert(out.end(), picture.planes[p].begin() + static_cast<ptrdiff_t>(y) * stride,
                 picture.planes[p].begin() + static_cast<ptrdiff_t>(y) * stride + w);
  }
  return out;
}

// A committed allocator with count buffers of the given size, decommitted at the end. The tests
// declare it before the samples they take, so the samples are released first.
struct Pool {
  ComPtr<CMemAllocator> allocator;
  explicit Pool(LONG bytes, LONG count = 2) {
    HRESULT hr = S_OK;
    allocator = ComPtr<CMemAllocator>(new CMemAllocator("pool", nullptr, &hr));
    ALLOCATOR_PROPERTIES want{count, bytes, 1, 0}, actual{};
    EXPECT_EQ(S_OK, allocator->SetProperties(&want, &actual));
    // GetBuffer hands out buffers only from a committed allocator.
    EXPECT_EQ(S_OK, allocator->Commit());
  }
  ~Pool() { allocator->Decommit(); }
  ComPtr<IMediaSample> Take() {
    IMediaSample* sample = nullptr;
    EXPECT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    ComPtr<IMediaSample> taken;
    // Attach takes the reference over without adding one. An extra reference would keep the sample
    // from ever going back to the pool.
    taken.Attach(sample);  // the reference GetBuffer gave
    return taken;
  }
};

// The picture interface belongs to the sample object itself, so the returned pointer also holds a
// reference on the sample.
ComPtr<ISamplePicture> CarrierOf(IMediaSample* sample) {
  ComPtr<ISamplePicture> carrier;
  EXPECT_EQ(S_OK, sample->QueryInterface(IID_ISamplePicture, reinterpret_cast<void**>(&carrier)));
  return carrier;
}

// Sizes with odd widths and heights: chroma rows rounded up, none a whole number of 16 bytes.
TEST(SamplePicture, ReadAsBytesThePictureIsPackedRowByRowOnceAndLetGo) {
  struct Size {
    int width, height;
  };
  constexpr Size kSizes[] = {{320, 240}, {350, 202}, {17, 9}, {1, 1}};
  for (const Size& size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    const LONG bytes = PackedPictureBytes(size.width, size.height);
    // Eight bytes more than the picture needs, filled with 0x55 below, so that packing beyond the
    // end can be seen.
    Pool pool(bytes + 8);
    ComPtr<IMediaSample> sample = pool.Take();
    BYTE* buffer = nullptr;
    ASSERT_EQ(S_OK, sample->GetPointer(&buffer));
    std::fill(buffer, buffer + bytes + 8, BYTE{0x55});
    auto picture = MakePicture(size.width, size.height);
    // Watches the picture's lifetime without prolonging it.
    std::weak_ptr<PaddedPicture> watch = picture;
    ComPtr<ISamplePicture> carrier = CarrierOf(sample.Get());
    ASSERT_EQ(S_OK, carrier->SetPicture(picture->View(), picture));
    const std::vector<BYTE> expected = Packed(*picture);
    // The expected bytes and plane addresses are noted while the test still owns the picture;
    // after the reset only the sample does.
    const SamplePlanes given = picture->View();
    picture.reset();
    // The length is already that of the packed picture, although nothing has been packed yet.
    EXPECT_EQ(bytes, sample->GetActualDataLength());
    SamplePlanes seen;
    std::shared_ptr<const void> owner;
    ASSERT_EQ(S_OK, carrier->GetPicture(&seen, &owner));
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(given.data[p], seen.data[p]);  // the producer's rows, not a copy
      EXPECT_EQ(given.stride[p], seen.stride[p]);
    }
    // GetPicture handed out a share of the ownership. It has to go first, or the check below would
    // pass even if the sample had let go of the picture.
    owner.reset();
    ASSERT_FALSE(watch.expired());  // the sample keeps it

    BYTE* read = nullptr;
    // This read as bytes triggers the packing, into the same buffer whose address was noted at the
    // start.
    ASSERT_EQ(S_OK, sample->GetPointer(&read));
    EXPECT_EQ(buffer, read);
    EXPECT_EQ(expected, std::vector<BYTE>(read, read + bytes));
    EXPECT_EQ(0x55, read[bytes]) << "written past the picture";
    EXPECT_TRUE(watch.expired()) << "the producer's picture is kept after packing";
    // Once packed, the sample carries plain bytes: there is no picture to give and owner stays
    // empty.
    EXPECT_EQ(S_FALSE, carrier->GetPicture(&seen, &owner));
    EXPECT_FALSE(owner);
    // Bytes changed in place now are the picture: a second read does not pack again.
    read[0] ^= 0xFF;
    ASSERT_EQ(S_OK, sample->GetPointer(&read));
    EXPECT_EQ(static_cast<BYTE>(expected[0] ^ 0xFF), read[0]);
  }
}

TEST(SamplePicture, TheProducersPictureGoesBackWithTheSampleAndTheNextUserSeesBytesOnly) {
  const LONG bytes = PackedPictureBytes(64, 48);
  // With a single buffer in the pool, the second Take must return the very sample that carried the
  // picture.
  Pool pool(bytes, 1);
  auto picture = MakePicture(64, 48);
  std::weak_ptr<PaddedPicture> watch = picture;
  {
    ComPtr<IMediaSample> sample = pool.Take();
    // The carrier is a temporary that is released at the end of this statement, so the only
    // reference left on the sample is the one that ends with the block.
    ASSERT_EQ(S_OK, CarrierOf(sample.Get())->SetPicture(picture->View(), picture));
    picture.reset();
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired()) << "a released sample still holds its picture";
  ComPtr<IMediaSample> again = pool.Take();
  SamplePlanes seen;
  std::shared_ptr<const void> owner;
  EXPECT_EQ(S_FALSE, CarrierOf(again.Get())->GetPicture(&seen, &owner));
  // The length set along with the picture is reset too, so the next user does not take old bytes
  // for data.
  EXPECT_EQ(0, again->GetActualDataLength());
}

TEST(SamplePicture, APictureTheBufferCouldNotHoldOrWithRowsTooShortIsRefused) {
  const LONG bytes = PackedPictureBytes(64, 48);
  // 64x48 packs to 3072 + 2 * 768 = 4608 bytes, and the buffer has one byte less.
  Pool pool(bytes - 1);
  ComPtr<IMediaSample> sample = pool.Take();
  ComPtr<ISamplePicture> carrier = CarrierOf(sample.Get());
  auto picture = MakePicture(64, 48);
  EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, carrier->SetPicture(picture->View(), picture));
  SamplePlanes shortRows = picture->View();
  // Shrunk to 32x24, or 1152 bytes, the picture fits, so the refusal can only come from the
  // stride: a chroma row needs 16 bytes and gets 15.
  shortRows.width = 32;
  shortRows.height = 24;
  shortRows.stride[1] = 15;
  EXPECT_EQ(E_INVALIDARG, carrier->SetPicture(shortRows, picture));
  // This picture is too large as well, yet the missing owner is what gets reported, so the
  // arguments are checked before the size.
  EXPECT_EQ(E_INVALIDARG, carrier->SetPicture(picture->View(), nullptr));
  SamplePlanes seen;
  std::shared_ptr<const void> owner;
  // None of the refused calls left a picture or a length behind.
  EXPECT_EQ(S_FALSE, carrier->GetPicture(&seen, &owner));
  EXPECT_EQ(0, sample->GetActualDataLength());
}

// A tee's branches read one sample on their own threads: every reader sees the whole picture.
TEST(SamplePicture, ReadersOnSeveralThreadsAtOnceAllSeeTheWholePicture) {
  const int kWidth = 720, kHeight = 576;
  const LONG bytes = PackedPictureBytes(kWidth, kHeight);
  Pool pool(bytes);
  // Repeated with a fresh picture each round, since a race between the readers would not show on
  // every run.
  for (int round = 0; round < 20; ++round) {
    ComPtr<IMediaSample> sample = pool.Take();
    auto picture = MakePicture(kWidth, kHeight);
    const std::vector<BYTE> expected = Packed(*picture);
    ASSERT_EQ(S_OK, CarrierOf(sample.Get())->SetPicture(picture->View(), picture));
    picture.reset();
    // Of char rather than bool: vector<bool> packs its elements into shared bits, which the
    // threads could not write independently. The size is fixed before the threads start, so
    // nothing is reallocated under them.
    std::vector<char> whole(4, 0);
    std::vector<std::thread> readers;
    // The index is captured by value because the loop variable moves on while the threads run.
    for (size_t i = 0; i < whole.size(); ++i)
      readers.emplace_back([&, i] {
        BYTE* read = nullptr;
        if (sample->GetPointer(&read) == S_OK && read)
          whole[i] = std::equal(expected.begin(), expected.end(), read) ? 1 : 0;
      });
    // Joining comes before reading the results, and before the sample and the expected bytes,
    // which the threads use by reference, go out of scope.
    for (auto& reader : readers) reader.join();
    for (size_t i = 0; i < whole.size(); ++i) EXPECT_TRUE(whole[i]) << "round " << round << " reader " << i;
  }
}

}  // namespace sample_picture_test
