// IZUZavezExportSettings for the exporter objects: a format's settings as a table, each row
// read and set through the format's own settings interfaces, so that the record, the extra
// settings and the dirty flags change as those interfaces' puts change them.
//
// A format's class derives from ExportSettings<Derived> and provides
//   static std::span<const SettingDescription<Derived>> DescribedSettings();
// a constant table made with NumberSetting, SwitchSetting and ChoiceSetting, whose accessors
// come from Through<&Derived::get_X, &Derived::put_X>().
#pragma once

#include <span>
#include <type_traits>

#include "vximgio/vximgio.h"

namespace vx {

struct SettingChoice {
  const char16_t* name;
  LONG value;
};

// What a setting is, apart from how it is reached.
struct SettingShape {
  const char16_t* key;
  const char16_t* help;
  tagVXT_SETTING_KIND kind;
  LONG minimum;
  LONG maximum;
  std::span<const SettingChoice> choices;
  LONG defaultValue;
  LONG hostDefault;
};

template <class Export>
struct SettingAccess {
  HRESULT (*get)(Export&, LONG*);
  HRESULT (*put)(Export&, LONG);
};

template <class Export>
struct SettingDescription {
  SettingShape shape;
  SettingAccess<Export> access;
};

namespace settings_detail {
template <class Member>
struct MemberOf;
template <class Class, class Arg>
struct MemberOf<HRESULT (Class::*)(Arg)> {
  using Owner = Class;
  using Parameter = Arg;
};
}  // namespace settings_detail

// The accessors of one setting: a getter of any integral or enumeration type and its put.
template <auto Get, auto Put>
constexpr auto Through() {
  using Export = typename settings_detail::MemberOf<decltype(Get)>::Owner;
  using Value = std::remove_pointer_t<typename settings_detail::MemberOf<decltype(Get)>::Parameter>;
  using Taken = typename settings_detail::MemberOf<decltype(Put)>::Parameter;
  return SettingAccess<Export>{
      [](Export& e, LONG* out) {
        Value v{};
        const HRESULT hr = (e.*Get)(&v);
        *out = static_cast<LONG>(v);
        return hr;
      },
      [](Export& e, LONG value) { return (e.*Put)(static_cast<Taken>(value)); }};
}

template <class Export>
constexpr SettingDescription<Export> NumberSetting(const char16_t* key, const char16_t* help,
                                                   LONG minimum, LONG maximum, LONG defaultValue,
                                                   SettingAccess<Export> access) {
  return {{key, help, VXT_SETTING_NUMBER, minimum, maximum, {}, defaultValue, defaultValue},
          access};
}

template <class Export>
constexpr SettingDescription<Export> SwitchSetting(const char16_t* key, const char16_t* help,
                                                   LONG defaultValue,
                                                   SettingAccess<Export> access) {
  return {{key, help, VXT_SETTING_SWITCH, 0, 1, {}, defaultValue, defaultValue}, access};
}

// hostDefault: the value proposed to hosts that convert for a person, where the default keeps
// what hosts wrote before the setting existed; such a setting lives in the extra settings.
template <class Export>
constexpr SettingDescription<Export> ChoiceSetting(const char16_t* key, const char16_t* help,
                                                   std::span<const SettingChoice> choices,
                                                   LONG defaultValue, SettingAccess<Export> access,
                                                   LONG hostDefault) {
  LONG least = choices.front().value;
  LONG greatest = least;
  for (const SettingChoice& c : choices) {
    least = c.value < least ? c.value : least;
    greatest = c.value > greatest ? c.value : greatest;
  }
  return {{key, help, VXT_SETTING_CHOICE, least, greatest, choices, defaultValue, hostDefault},
          access};
}

template <class Export>
constexpr SettingDescription<Export> ChoiceSetting(const char16_t* key, const char16_t* help,
                                                   std::span<const SettingChoice> choices,
                                                   LONG defaultValue,
                                                   SettingAccess<Export> access) {
  return ChoiceSetting(key, help, choices, defaultValue, access, defaultValue);
}

// The parts that do not depend on the format; each answers as IZUZavezExportSettings says.
HRESULT DescribeSetting(const SettingShape* shape, BSTR* key, BSTR* help, tagVXT_SETTING_KIND* kind,
                        LONG* minimum, LONG* maximum, LONG* choiceCount);
HRESULT DescribeChoice(const SettingShape* shape, LONG choice, BSTR* name, LONG* value);
HRESULT DescribeDefaults(const SettingShape* shape, LONG* defaultValue, LONG* hostDefault);
// Whether value is within the range and, for a choice, one of its values.
bool SettingTakes(const SettingShape& shape, LONG value);

template <class Derived>
class ExportSettings : public IZUZavezExportSettings {
 public:
  HRESULT GetSettingCount(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<LONG>(Derived::DescribedSettings().size());
    return S_OK;
  }

  HRESULT GetSettingInfo(LONG index, BSTR* key, BSTR* help, tagVXT_SETTING_KIND* kind,
                         LONG* minimum, LONG* maximum, LONG* choiceCount) override {
    return DescribeSetting(Shape(index), key, help, kind, minimum, maximum, choiceCount);
  }

  HRESULT GetSettingChoice(LONG index, LONG choice, BSTR* name, LONG* value) override {
    return DescribeChoice(Shape(index), choice, name, value);
  }

  HRESULT GetSettingDefaults(LONG index, LONG* defaultValue, LONG* hostDefault) override {
    return DescribeDefaults(Shape(index), defaultValue, hostDefault);
  }

  HRESULT GetSettingValue(LONG index, LONG* value) override {
    if (value == nullptr) return E_POINTER;
    const SettingDescription<Derived>* row = Row(index);
    if (row == nullptr) return E_INVALIDARG;
    LONG v = 0;
    const HRESULT hr = row->access.get(self(), &v);
    *value = row->shape.kind == VXT_SETTING_SWITCH ? (v != 0 ? 1 : 0) : v;
    return hr;
  }

  HRESULT SetSettingValue(LONG index, LONG value) override {
    const SettingDescription<Derived>* row = Row(index);
    if (row == nullptr || !SettingTakes(row->shape, value)) return E_INVALIDARG;
    return row->access.put(self(), value);
  }

 private:
  static const SettingDescription<Derived>* Row(LONG index) {
    const auto table = Derived::DescribedSettings();
    if (index < 0 || static_cast<size_t>(index) >= table.size()) return nullptr;
    return &table[static_cast<size_t>(index)];
  }
  static const SettingShape* Shape(LONG index) {
    const SettingDescription<Derived>* row = Row(index);
    return row == nullptr ? nullptr : &row->shape;
  }
  Derived& self() { return static_cast<Derived&>(*this); }
};

}  // namespace vx
