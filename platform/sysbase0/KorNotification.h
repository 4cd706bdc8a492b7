// KorNotification: the base of the objects that carry an event to callbacks (see KorCallbackManager);
// KorSettingNotif: the notification of a settings event, with the event's name and one text.
// Reference counted through KorBaseUnknown: the dispatcher holds the notification while callbacks run.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

#include <string>

#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"

class KOR_ORB_API KorNotification : public KorBaseUnknown {
  KOR_DECLARE_CLASS()

 public:
  KorNotification() = default;

 protected:
  ~KorNotification() override = default;
};

class KOR_ORB_API KorSettingNotif : public KorNotification {
  KOR_DECLARE_CLASS()

 public:
  // Null texts count as empty.
  KorSettingNotif(const char* name, const char* text);

  const std::string& GetName() const { return name_; }
  const std::string& GetText() const { return text_; }

 protected:
  ~KorSettingNotif() override = default;

 private:
  std::string name_;
  std::string text_;
};
