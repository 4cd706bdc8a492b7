/*
 * Registers both notification classes at load and turns null constructor texts into empty strings,
 * since std::string must not be built from null.
 */
#include "platform/sysbase0/KorNotification.h"

KOR_IMPLEMENT_CLASS(KorNotification, KorBaseUnknown, KorGuid("110137a8-b8ee-4b9d-803f-3448d815d44e"),
                    "sysbase0")
KOR_IMPLEMENT_CLASS(KorSettingNotif, KorNotification, KorGuid("2d124c81-1fd4-46f6-ac0f-2624c8aa94ee"),
                    "sysbase0")

KorSettingNotif::KorSettingNotif(const char* name, const char* text)
    : name_(name ? name : ""), text_(text ? text : "") {}
