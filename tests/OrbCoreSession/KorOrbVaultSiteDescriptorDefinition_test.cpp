/*
 * Exercises a vault site descriptor as a table of keyed strings and reference-counted resources,
 * where the site name and the implementing class sit under two reserved keys. Entries go in
 * through the declaring methods and come back through the typed readers, the generic getter, or a
 * clone into a plain hashtable. Ownership is followed through RefCount: a test that uses a
 * resource starts with one reference of its own, lets descriptors and clones add theirs, and
 * releases its own last.
 */
#include "OrbCoreSession/KorOrbVaultSiteDescriptorDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Descriptor = KorOrbVaultSiteDescriptorDefinition;

std::vector<std::string> SortedKeys(const KorOrbUnicodeStringHashtable& table) {
  KorListValKorUnicodeString keys;
  table.Keys(keys);
  std::vector<std::string> out;
  // The key list is indexed from 1, so the loop runs through Size() inclusive.
  for (int i = 1; i <= keys.Size(); ++i) out.push_back(keys[i].ConvertToChar());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(KorOrbVaultSiteDescriptorDefinitionTest, ReservedKeys) {
  EXPECT_EQ(Descriptor::Name.ConvertToChar(), "System.Name");
  EXPECT_EQ(Descriptor::ComponentClass.ConvertToChar(), "System.ComponentClass");
}

TEST(KorOrbVaultSiteDescriptorDefinitionTest, NameAndClass) {
  Descriptor descriptor("FileNoCache");
  KorUnicodeString name;
  EXPECT_EQ(descriptor.ReadComponentName(name), S_OK);
  EXPECT_EQ(name.ConvertToChar(), "FileNoCache");

  // The stale text shows that a read with no class declared empties the output as well as
  // returning S_FALSE.
  KorUnicodeString className("stale");
  EXPECT_EQ(descriptor.ReadComponentImplementingVaultBehavior(className), S_FALSE);
  EXPECT_TRUE(className.IsEmpty());

  EXPECT_EQ(descriptor.DeclareComponentImplementingVaultBehavior("KorZanfileNoCacheVaultSiteComponent"),
            S_OK);
  // The first declaration wins: a second class is refused with S_FALSE, and the read below still
  // gives the first one.
  EXPECT_EQ(descriptor.DeclareComponentImplementingVaultBehavior("Other"), S_FALSE);
  EXPECT_EQ(descriptor.ReadComponentImplementingVaultBehavior(className), S_OK);
  EXPECT_EQ(className.ConvertToChar(), "KorZanfileNoCacheVaultSiteComponent");
  EXPECT_EQ(descriptor.GetString(Descriptor::ComponentClass, className), S_OK);
}

TEST(KorOrbVaultSiteDescriptorDefinitionTest, ReservedAndTakenKeysAreRefused) {
  Descriptor descriptor("File");
  KorBaseUnknown* resource = new KorBaseUnknown();
  EXPECT_EQ(descriptor.DeclareProperty("System.Name", "Other"), S_FALSE);
  EXPECT_EQ(descriptor.DeclareAResource("System.Name", resource), S_FALSE);
  EXPECT_EQ(descriptor.DeclareProperty("Root", "/data"), S_OK);
  EXPECT_EQ(descriptor.DeclareProperty("Root", "/other"), S_FALSE);
  // Strings and resources share one key space, so the string under "Root" also blocks a resource
  // of that name.
  EXPECT_EQ(descriptor.DeclareAResource("Root", resource), S_FALSE);
  // A refused declaration must not keep a reference, or the resource would outlive its last owner.
  EXPECT_EQ(resource->RefCount(), 1u);
  KorUnicodeString value;
  EXPECT_EQ(descriptor.ReadComponentName(value), S_OK);
  EXPECT_EQ(value.ConvertToChar(), "File");
  EXPECT_EQ(descriptor.GetString("Root", value), S_OK);
  EXPECT_EQ(value.ConvertToChar(), "/data");
  resource->Release();
}

TEST(KorOrbVaultSiteDescriptorDefinitionTest, CloneResourceCopiesAllButTheClass) {
  KorBaseUnknown* resource = new KorBaseUnknown();
  {
    Descriptor descriptor("Cache");
    ASSERT_EQ(descriptor.DeclareComponentImplementingVaultBehavior("KorZanCache"), S_OK);
    ASSERT_EQ(descriptor.DeclareProperty("Root", "/tmp/cache"), S_OK);
    ASSERT_EQ(descriptor.DeclareAResource("Settings", resource), S_OK);
    EXPECT_EQ(resource->RefCount(), 2u);

    KorBaseUnknown* otherResource = new KorBaseUnknown();
    KorOrbUnicodeStringHashtable target;
    // The target starts filled, to show that cloning replaces its content instead of merging into
    // it. The old resource goes from 2 references back to 1.
    ASSERT_EQ(target.PutString("Leftover", "x"), S_OK);
    ASSERT_EQ(target.PutIUnknown("OldResource", otherResource), S_OK);
    EXPECT_EQ(descriptor.CloneResource(target), S_OK);
    EXPECT_EQ(otherResource->RefCount(), 1u);
    otherResource->Release();

    EXPECT_EQ(SortedKeys(target), (std::vector<std::string>{"Root", "Settings", "System.Name"}));
    KorUnicodeString value;
    EXPECT_EQ(target.GetString("System.Name", value), S_OK);
    EXPECT_EQ(value.ConvertToChar(), "Cache");
    EXPECT_EQ(target.GetString("Root", value), S_OK);
    EXPECT_EQ(value.ConvertToChar(), "/tmp/cache");
    KorBaseUnknown* shared = nullptr;
    EXPECT_EQ(target.GetIUnknown("Settings", shared), S_OK);
    EXPECT_EQ(shared, resource);
    // GetIUnknown hands out a reference of its own, which has to be given back before the count
    // below can be 3.
    shared->Release();
    EXPECT_EQ(resource->RefCount(), 3u);  // the caller, the descriptor and the clone

    KorOrbUnicodeStringHashtable secondClone;
    EXPECT_EQ(descriptor.CloneResource(secondClone), S_OK);
    EXPECT_EQ(resource->RefCount(), 4u);
    // The descriptor keeps its class entry.
    EXPECT_EQ(descriptor.ReadComponentImplementingVaultBehavior(value), S_OK);
    EXPECT_EQ(value.ConvertToChar(), "KorZanCache");
  }
  // The inner block has destroyed the descriptor and both clones, so the count falls from 4 to the
  // caller's 1.
  EXPECT_EQ(resource->RefCount(), 1u);
  resource->Release();
}

TEST(KorOrbVaultSiteDescriptorDefinitionTest, CopiesShareResources) {
  KorBaseUnknown* resource = new KorBaseUnknown();
  auto* descriptor = new Descriptor("Pavo");
  ASSERT_EQ(descriptor->DeclareAResource("r", resource), S_OK);
  // The copy takes its own reference, giving 3 with the caller and the original. Deleting the
  // original leaves 2 and does not disturb the copy.
  Descriptor copy(*descriptor);
  EXPECT_EQ(resource->RefCount(), 3u);
  delete descriptor;
  EXPECT_EQ(resource->RefCount(), 2u);
  KorUnicodeString name;
  EXPECT_EQ(copy.ReadComponentName(name), S_OK);
  EXPECT_EQ(name.ConvertToChar(), "Pavo");
  Descriptor assigned("Other");
  assigned = copy;
  EXPECT_EQ(resource->RefCount(), 3u);
  EXPECT_EQ(assigned.ReadComponentName(name), S_OK);
  EXPECT_EQ(name.ConvertToChar(), "Pavo");
  // Clear drops the references while both objects are still alive, so the count goes from 3 to 1
  // without any destructor.
  copy.Clear();
  assigned.Clear();
  EXPECT_EQ(resource->RefCount(), 1u);
  resource->Release();
}

}  // namespace
