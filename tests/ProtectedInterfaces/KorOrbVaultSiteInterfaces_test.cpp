// Identifiers, meta classes and ties of the vault-site interfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "ProtectedInterfaces/KorIOrbArchiveFileAccess.h"
#include "ProtectedInterfaces/KorIOrbHardLinkManager.h"
#include "ProtectedInterfaces/KorIOrbHistoryToggle.h"
#include "ProtectedInterfaces/KorIOrbLocalStorageSettingAtt.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopy2.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopyAsync.h"
#include "ProtectedInterfaces/KorIOrbMassiveGetExtFactory.h"
#include "ProtectedInterfaces/KorIOrbMassiveSend2.h"
#include "ProtectedInterfaces/KorIOrbMassiveSendExtFactory.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentTransactionManager.h"
#include "ProtectedInterfaces/KorIOrbURLStreamHandler.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultAccessAsync.h"
#include "ProtectedInterfaces/KorIOrbVaultCheck.h"
#include "ProtectedInterfaces/KorIOrbVaultQuery.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "platform/KorArk/KorArkSR.h"

namespace {

// The identifiers are kept as references, not copies, so that the test can compare their addresses
// as well as their values.
struct InterfaceRow {
  const char* name;
  const IID& iid;
  const IID& classId;
  const char* className;
  const KorMetaClass* meta;
  const char* text;
};

// The expected name and the IID_ constant are both built from the interface's token, so a row
// cannot pair one interface's name with another's identifier. Only the identifier text is typed by
// hand.
#define KOR_ROW(I, text)                                             \
  InterfaceRow {                                                     \
#I, IID_##I, I::ClassId(), I::ClassName(), I::MetaObject(), text \
  }

TEST(KorOrbVaultSiteInterfacesTest, IdentifiersNamesAndMetaClassesRegisteredAtLoad) {
  const InterfaceRow rows[] = {
      KOR_ROW(KorIOrbSoftComponent, "800b5c9b-d57a-4d57-96ca-c230119fdbf2"),
      KOR_ROW(KorIOrbSoftComponentLifeCycle, "186a65f2-0311-4783-ba05-99e57dd22a76"),
      KOR_ROW(KorIOrbSoftComponentTransactionManager, "ff0d8d6a-5b0e-47d4-8ea6-d37dd1b1fadb"),
      KOR_ROW(KorIOrbVaultAccess, "7b40d8b2-0989-4c49-a759-b89b1ed8b838"),
      KOR_ROW(KorIOrbVaultAccessAsync, "8855ba0f-7a8c-4526-ad6d-7fac19308761"),
      KOR_ROW(KorIOrbVaultQuery, "fc4d76e7-a377-4cc8-8f25-edee7d213ecc"),
      KOR_ROW(KorIOrbVaultUrlLifeCycleManager, "0ed0d93a-7654-42b5-8cde-e34b498c01fb"),
      KOR_ROW(KorIOrbHardLinkManager, "dc6c2848-00b8-4541-96ac-8ebf78a28964"),
      KOR_ROW(KorIOrbVaultCheck, "e42f1669-c91c-471a-b54b-1f0dd13400be"),
      KOR_ROW(KorIOrbHistoryToggle, "09f027ef-8fe8-498e-a25d-dfb2fe9313b2"),
      KOR_ROW(KorIOrbArchiveFileAccess, "8042e640-46a1-4f14-9101-e5388d4d33f0"),
      KOR_ROW(KorIOrbMassiveGetExtFactory, "d9daafb7-3cdd-4b1c-8845-8aa88b70050e"),
      KOR_ROW(KorIOrbMassiveSendExtFactory, "e7ab803f-c60e-4584-8dd6-aa9bd77f0349"),
      KOR_ROW(KorIOrbURLStreamHandler, "8eab178e-ba20-4a8d-beb0-a80c744c8e1d"),
      KOR_ROW(KorIOrbLocalStorageSettingAtt, "385a70fd-3920-43e0-a36a-a44b271ef747"),
  };
  for (const InterfaceRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(KorGuidToText(row.iid), row.text);
    // Compares addresses: ClassId() must return the IID_ constant itself, not an equal copy.
    EXPECT_EQ(&row.classId, &row.iid);
    EXPECT_STREQ(row.className, row.name);
    ASSERT_NE(row.meta, nullptr);
    // Lookups by identifier and by name must both end at the very object that MetaObject()
    // returns. The test registers nothing itself, so the entries have to exist before it runs.
    EXPECT_EQ(KorFindMetaClass(row.iid), row.meta);
    EXPECT_EQ(KorFindMetaClass(row.name), row.meta);
    EXPECT_STREQ(row.meta->Module(), "KorOrbSystem");
    EXPECT_EQ(row.meta->Base(), KorBaseUnknown::MetaObject());
  }
}

TEST(KorOrbVaultSiteInterfacesTest, IdentifiersAreStoredInWindowsLayout) {
  // The raw memory is inspected because the text form checked above would look the same for any
  // layout that KorGuidToText reads consistently. For example, the group 0989 must be stored as 89
  // 09.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&IID_KorIOrbVaultAccess);
  // 7b40d8b2-0989-4c49-a759-b89b1ed8b838: the first three groups little-endian, the rest in order.
  const unsigned char expected[16] = {0xb2, 0xd8, 0x40, 0x7b, 0x89, 0x09, 0x49, 0x4c,
                                      0xa7, 0x59, 0xb8, 0x9b, 0x1e, 0xd8, 0xb8, 0x38};
  EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);
}

static_assert(std::is_base_of_v<KorArkSharable, KorIOrbMassiveCopyAsync> && std::is_abstract_v<KorIOrbMassiveCopyAsync>,
              "the asynchronous copier is an abstract sharable");
static_assert(!std::is_base_of_v<KorBaseUnknown, KorIOrbMassiveCopy2>, "the massive family has its own base");

// Each extended interface has an identifier of its own, different from that of the interface it is
// numbered after. Only the identifiers are checked here, not names or meta classes.
TEST(KorOrbVaultSiteInterfacesTest, MassiveFamilyIdentifiers) {
  EXPECT_EQ(KorGuidToText(KorIOrbMassiveCopy::ClassId()), "6a309961-67d7-4c08-ac72-8b19f01fdd3d");
  EXPECT_EQ(KorGuidToText(KorIOrbMassiveCopy2::ClassId()), "4ab68dd6-a38f-4e6d-8149-b5cc6c2299d5");
  EXPECT_EQ(KorGuidToText(KorIOrbMassiveSend::ClassId()), "19c137b4-5a24-46b1-b906-0df280de5be7");
  EXPECT_EQ(KorGuidToText(KorIOrbMassiveSend2::ClassId()), "bd86e737-4e6b-44c2-a211-fc148cf65a76");
}

// A component bound to two interfaces by ties, one line each.
class TwoFacedSite : public KorBaseUnknown {
  KOR_DECLARE_CLASS()
 public:
  // Constructions minus destructions; the tie test uses it to see that one implementation serves
  // all its interfaces and that it is deleted in the end.
  static int live;
  TwoFacedSite() { ++live; }
  ~TwoFacedSite() override { --live; }
  // The class does not derive from the two interfaces, so these methods override nothing. The ties
  // forward to them, which means their names and parameters have to keep matching the interface
  // methods.
  KorUnicodeString Get_ComponentName() const { return "TwoFaced"; }
  KorUnicodeString Get_Version() const { return "7"; }
  // The answer is built from the name, so "p" gives "p!" and one call shows both the input and the
  // out parameter passing through the tie.
  HRESULT Get_Property(const KorUnicodeString& name, KorUnicodeString& value) const {
    value = name + KorUnicodeString("!");
    return S_OK;
  }
  HRESULT Set_Property(const KorUnicodeString&, const KorUnicodeString&) const { return E_NOTIMPL; }
  unsigned char history = 0;
  // Stores its argument and returns S_FALSE, so a caller can tell a forwarded result from a plain
  // S_OK.
  HRESULT ToggleHistory(unsigned char enabled) {
    history = enabled;
    return S_FALSE;
  }
};
int TwoFacedSite::live = 0;
// The registrations work together: the create function lets KorCreateClassInstance make the class
// by name, and each tie makes one more interface available through QueryInterface. The tie class
// is named from TIE, the interface and the implementation, as the static_assert below uses it.
KOR_IMPLEMENT_CLASS(TwoFacedSite, KorBaseUnknown, KorGuid("5e2b7d0a-0c61-4f7e-9b8a-2d4c6e8f1a3b"), "tests")
KOR_REGISTER_CREATE_FUNCTION(TwoFacedSite)
KOR_REGISTER_TIE(KorIOrbSoftComponent, TwoFacedSite)
KOR_REGISTER_TIE(KorIOrbHistoryToggle, TwoFacedSite)

TEST(KorOrbVaultSiteInterfacesTest, TiesForwardAndShareOneComponentIdentity) {
  static_assert(std::is_base_of_v<KorIOrbSoftComponent, TIEKorIOrbSoftComponentTwoFacedSite>);
  {
    KorArkSR<KorIOrbSoftComponent> component;
    ASSERT_EQ(
        KorCreateClassInstance("TwoFacedSite", nullptr, 0, IID_KorIOrbSoftComponent, component.PutVoid()),
        S_OK);
    EXPECT_EQ(component->Get_ComponentName(), KorUnicodeString("TwoFaced"));
    EXPECT_EQ(component->Get_Version(), KorUnicodeString("7"));
    KorUnicodeString value;
    EXPECT_EQ(component->Get_Property("p", value), S_OK);
    EXPECT_EQ(value, KorUnicodeString("p!"));
    EXPECT_EQ(component->Set_Property("p", "v"), E_NOTIMPL);

    KorArkSR<KorIOrbHistoryToggle> links;
    // Asked of one tie, the query returns the tie of the other interface, so a caller can move
    // between interfaces without knowing the implementation class.
    ASSERT_EQ(component->QueryInterface(IID_KorIOrbHistoryToggle, links.PutVoid()), S_OK);
    EXPECT_EQ(links->ToggleHistory(1), S_FALSE);
    // GetImpl(0) reaches the object behind the tie; the cast is valid because this component was
    // created as a TwoFacedSite.
    EXPECT_EQ(static_cast<TwoFacedSite*>(component->GetImpl(0))->history, 1);
    // The ties are separate objects at different addresses, so comparing interface pointers does
    // not tell whether two of them mean the same component. GetImpl and IsEqual do.
    EXPECT_NE(static_cast<void*>(links.get()), static_cast<void*>(component.get()));
    EXPECT_EQ(links->GetImpl(0), component->GetImpl(0));
    EXPECT_EQ(links->IsEqual(component.get()), 1);
    EXPECT_EQ(links->IsA("TwoFacedSite"), 1);
    // Two ties are held at this point, component and links, and the implementation's count is 2.
    EXPECT_EQ(component->GetImpl(0)->RefCount(), 2u);

    KorArkSR<KorIOrbHistoryToggle> byName;
    ASSERT_EQ(component->QueryInterface("KorIOrbHistoryToggle", byName.PutVoid()), S_OK);
    // While links holds its tie, a second query for that interface, here by name, returns the same
    // tie instead of making another.
    EXPECT_EQ(byName.get(), links.get());

    // No tie binds KorIOrbVaultQuery to this class, so the query is refused and the out pointer is
    // null.
    void* none = nullptr;
    EXPECT_EQ(component->QueryInterface(IID_KorIOrbVaultQuery, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(TwoFacedSite::live, 1);
  }
  EXPECT_EQ(TwoFacedSite::live, 0) << "the last release through the ties deletes the implementation";
}

}  // namespace
