/*
 * Checks how a proxy/stub module registers its interfaces and how its class object is counted. The
 * tables at the top describe two interfaces in one file entry; kFirst doubles as the class id of
 * the module. One test compares the full registry dump after registering and unregistering, the
 * others follow the reference counts of the factories and of the CStdPSFactoryBuffer they share.
 * That buffer decides what NdrDllCanUnloadNow answers.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include "comrt/rpcproxy.h"
#include "tests/runtime/registrar/registry_dump.h"
#include "tests/support/test_support.h"

namespace {

// In text form the first two bytes of the last array make the fourth group, so this reads
// 11111111-2222-3333-4444-555555555555.
constexpr IID kFirst = {
    0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr IID kSecond = {
    0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};
// The three arrays run in parallel: index 1 is kSecond, named ISecond, with 9 methods. The last
// field of kFile is their common length.
const IID* const kInterfaces[] = {&kFirst, &kSecond};
const char* const kNames[] = {"IFirst", "ISecond"};
const USHORT kCounts[] = {4, 9};
const ProxyFileInfo kFile = {kInterfaces, kNames, kCounts, 2};
// The list carries no length; the null pointer marks its end.
const ProxyFileInfo* const kFiles[] = {&kFile, nullptr};

// Resolves the link to the running executable. On failure it returns an empty string, and the
// InprocServer32 line would then not match.
std::string ProgramPath() {
  char path[PATH_MAX];
  return realpath("/proc/self/exe", path) != nullptr ? path : "";
}

TEST(ProxyStub, RegistrationWritesInterfaceAndClassKeys) {
  vxtest::TempDir dir;
  // A null file name gives a handle for the main program, so the path expected in InprocServer32
  // is that of this test executable.
  HMODULE self = reinterpret_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
  ASSERT_NE(self, nullptr);
  ASSERT_EQ(NdrDllRegisterProxy(self, kFiles, &kFirst), S_OK);
  const std::string first = "Interface\\{11111111-2222-3333-4444-555555555555}";
  const std::string second = "Interface\\{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
  const std::string cls = "CLSID\\{11111111-2222-3333-4444-555555555555}";
  // Listed in the dump's sorted order, where a space comes before a backslash: a key's values
  // precede its subkeys. Both interfaces name the class of kFirst as their proxy class.
  const std::vector<std::string> expected = {
      "CLSID",
      cls,
      cls + " : @ = sz:PSFactoryBuffer",
      cls + "\\InprocServer32",
      cls + "\\InprocServer32 : @ = sz:" + ProgramPath(),
      cls + "\\InprocServer32 : ThreadingModel = sz:Both",
      "Interface",
      first,
      first + " : @ = sz:IFirst",
      first + "\\NumMethods",
      first + "\\NumMethods : @ = sz:4",
      first + "\\ProxyStubClsid32",
      first + "\\ProxyStubClsid32 : @ = sz:{11111111-2222-3333-4444-555555555555}",
      second,
      second + " : @ = sz:ISecond",
      second + "\\NumMethods",
      second + "\\NumMethods : @ = sz:9",
      second + "\\ProxyStubClsid32",
      second + "\\ProxyStubClsid32 : @ = sz:{11111111-2222-3333-4444-555555555555}"};
  EXPECT_EQ(vxtest::DumpUnder(""), expected);
  ASSERT_EQ(NdrDllRegisterProxy(self, kFiles, &kFirst), S_OK);
  EXPECT_EQ(vxtest::DumpUnder(""), expected) << "registering twice";
  EXPECT_EQ(NdrDllUnregisterProxy(self, kFiles, &kFirst), S_OK);
  // The shared parent keys stay, although registration had created them here.
  EXPECT_EQ(vxtest::DumpUnder(""), (std::vector<std::string>{"CLSID", "Interface"}));
  EXPECT_EQ(NdrDllUnregisterProxy(self, kFiles, &kFirst), S_OK) << "nothing left to remove";
}

TEST(ProxyStub, FactoryReferencesKeepTheModule) {
  CStdPSFactoryBuffer buffer = {0, kFiles};
  // A pointer that is not null, so the check below proves that the failed call cleared it.
  void* ppv = reinterpret_cast<void*>(0x1);
  // kSecond is an interface in the table but not the class id, so it must not be served as a
  // class.
  EXPECT_EQ(NdrDllGetClassObject(kSecond, IID_IUnknown, &ppv, kFiles, &kFirst, &buffer),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(ppv, nullptr);
  EXPECT_EQ(NdrDllCanUnloadNow(&buffer), S_OK);
  IPSFactoryBuffer* factory = nullptr;
  ASSERT_EQ(NdrDllGetClassObject(kFirst, IID_IPSFactoryBuffer, reinterpret_cast<void**>(&factory),
                                 kFiles, &kFirst, &buffer),
            S_OK);
  // The factory handed out holds one reference on the module until its last Release.
  EXPECT_EQ(buffer.RefCount, 1);
  EXPECT_EQ(NdrDllCanUnloadNow(&buffer), S_FALSE);
  void* proxy = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(factory->CreateProxy(nullptr, kFirst, &proxy, &ppv), E_NOTIMPL);
  EXPECT_EQ(proxy, nullptr);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(NdrDllCanUnloadNow(&buffer), S_OK);
  // The class matches but the factory lacks this interface; the failed query must leave the module
  // count at 0.
  EXPECT_EQ(NdrDllGetClassObject(kFirst, IID_IClassFactory, &ppv, kFiles, &kFirst, &buffer),
            E_NOINTERFACE);
  EXPECT_EQ(buffer.RefCount, 0);
}

// Several factories alive at once each go when their own last reference goes (the leak
// check of the sanitizer pass sees one that does not), and the module count follows all.
TEST(ProxyStub, EachOfSeveralFactoriesIsFreedByItsOwnCount) {
  CStdPSFactoryBuffer buffer = {0, kFiles};
  IPSFactoryBuffer* first = nullptr;
  IPSFactoryBuffer* second = nullptr;
  ASSERT_EQ(NdrDllGetClassObject(kFirst, IID_IPSFactoryBuffer, reinterpret_cast<void**>(&first),
                                 kFiles, &kFirst, &buffer),
            S_OK);
  ASSERT_EQ(NdrDllGetClassObject(kFirst, IID_IPSFactoryBuffer, reinterpret_cast<void**>(&second),
                                 kFiles, &kFirst, &buffer),
            S_OK);
  void* ppv = nullptr;
  EXPECT_EQ(NdrDllGetClassObject(kFirst, IID_IClassFactory, &ppv, kFiles, &kFirst, &buffer),
            E_NOINTERFACE);
  // Two live factories count 2; the refused IClassFactory request in between added nothing.
  EXPECT_EQ(buffer.RefCount, 2);
  // Further references count in the factory itself: it goes 2, 1, 0 while second stays alive and
  // still holds the module.
  EXPECT_EQ(first->AddRef(), 2u);
  EXPECT_EQ(first->Release(), 1u);
  EXPECT_EQ(first->Release(), 0u);
  EXPECT_EQ(NdrDllCanUnloadNow(&buffer), S_FALSE);
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_EQ(NdrDllCanUnloadNow(&buffer), S_OK);
}

}  // namespace
