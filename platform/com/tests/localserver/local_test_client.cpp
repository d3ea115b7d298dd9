// A client the tests kill in the middle of a call: creates the test object, writes the marker
// file named by its argument, then calls Slow(5000).
#include <cstdio>

#include "platform/com/com.h"
#include "platform/com/tests/localserver/local_test_interface.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  RegisterLocalTestMarshaller();
  ILocalTest* object = nullptr;
  if (FAILED(CoCreateInstance(CLSID_LocalTestObject, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest,
                              reinterpret_cast<void**>(&object))))
    return 1;
  if (FILE* f = std::fopen(argv[1], "w")) std::fclose(f);
  object->Slow(5000);
  object->Release();
  return 0;
}
