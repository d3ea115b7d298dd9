#include "player/shell/remote/remote_keys.h"

#include <array>

namespace {

using enum RemoteActsOn;
using enum RemoteAction;

constexpr RemoteKey kFixedKeys[] = {
    {1, kRelease, kClose, 0},          {2, kRelease, kCommand, 32799},   {4, kRelease, kCommand, 32783},
    {5, kRelease, kCommand, 32782},    {6, kPress, kCommand, 32785},     {7, kPress, kCommand, 32784},
    {8, kRelease, kPlayPause, 0},      {101, kRelease, kPlayPause, 0},   {9, kRelease, kCommand, 32787},
    {98, kRelease, kCommand, 32787},   {10, kRelease, kCommand, 32788},  {99, kRelease, kCommand, 32788},
    {11, kRelease, kCommand, 32781},   {12, kRelease, kCommand, 32771},  {13, kRelease, kCommand, 32800},
    {14, kRelease, kCommand, 32773},   {15, kBoth, kKey, 0x26},          {16, kBoth, kKey, 0x28},
    {17, kBoth, kKey, 0x27},           {18, kBoth, kKey, 0x25},          {19, kBoth, kKey, 0x20},
    {20, kRelease, kCommand, 32774},   {22, kRelease, kCommand, 32779},  {24, kRelease, kCommand, 32775},
    // The remote's music and picture keys: the commands of Ctrl+M and Ctrl+I, which open those pages.
    {23, kRelease, kCommand, 32776},   {25, kRelease, kCommand, 32778},
    {26, kRelease, kSound, 0},         {27, kPress, kCommand, 32813},    {28, kPress, kCommand, 32814},
    {29, kPress, kCommand, 32811},     {30, kPress, kCommand, 32812},    {41, kRelease, kCommand, 32772},
    {42, kBoth, kKey, 0x0D},           {43, kRelease, kCommand, 32793},  {44, kRelease, kCommand, 32798},
    {45, kRelease, kCommand, 32816},   {46, kRelease, kCommand, 32817},  {47, kRelease, kCommand, 32818},
    {48, kRelease, kCommand, 32819},   {49, kRelease, kCommand, 32772},  {52, kRelease, kCommand, 32791},
    {53, kRelease, kCommand, 32828},   {55, kRelease, kCommand, 32815},  {58, kRelease, kCommand, 32790},
    {59, kRelease, kControl, 3027},    {60, kRelease, kCommand, 32795},  {61, kRelease, kCommand, 32796},
    {62, kRelease, kCommand, 32792},   {63, kBoth, kKey, 0x2E},          {64, kBoth, kKey, 0x6E},
    {65, kRelease, kCommand, 32777},   {66, kBoth, kKey, 0x20},          {93, kRelease, kCommand, 32786},
    {95, kRelease, kCommand, 32830},   {96, kRelease, kCommand, 32831},  {97, kRelease, kCommand, 32832},
    {117, kRelease, kCommand, 32798},
};

// Indexed by code: the fixed rows and the ten digits (31 to 40, VK_NUMPAD0 to VK_NUMPAD9).
constexpr std::array<RemoteKey, 118> MakeIndex() {
  std::array<RemoteKey, 118> index{};
  for (auto& row : index) row.code = -1;
  for (const RemoteKey& row : kFixedKeys) index[static_cast<size_t>(row.code)] = row;
  for (int code = 31; code <= 40; ++code) index[static_cast<size_t>(code)] = {code, kBoth, kKey, 0x60 + code - 31};
  return index;
}
constexpr std::array<RemoteKey, 118> kIndex = MakeIndex();

}  // namespace

const RemoteKey* FindRemoteKey(int code) {
  if (code < 1 || code > 117) return nullptr;
  const RemoteKey& row = kIndex[static_cast<size_t>(code)];
  return row.code == code ? &row : nullptr;
}
