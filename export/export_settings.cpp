/*
 * Answers the format-independent part of the settings interface from one table row, which
 * ExportSettings finds by index and passes as null when the index is out of range. The describing
 * functions check their output pointers first and the row second, and return strings as new BSTRs
 * that the caller must free. SettingTakes is the gate SetSettingValue applies before it calls a
 * format's put.
 */
#include "export/export_settings.h"

#include <algorithm>
#include <string_view>

#include "comrt/alloc.h"

namespace vx {

namespace {

BSTR Allocated(const char16_t* text) {
  const std::u16string_view view(text);
  return SysAllocStringLen(view.data(), static_cast<UINT>(view.size()));
}

}  // namespace

HRESULT DescribeSetting(const SettingShape* shape, BSTR* key, BSTR* help, tagVXT_SETTING_KIND* kind,
                        LONG* minimum, LONG* maximum, LONG* choiceCount) {
  if (key == nullptr || help == nullptr || kind == nullptr || minimum == nullptr ||
      maximum == nullptr || choiceCount == nullptr)
    return E_POINTER;
  *key = nullptr;
  *help = nullptr;
  if (shape == nullptr) return E_INVALIDARG;
  BSTR keyText = Allocated(shape->key);
  BSTR helpText = Allocated(shape->help);
  // Both strings must exist before either is handed over, so a failure leaves both outputs null
  // and leaks nothing; SysFreeString accepts null.
  if (keyText == nullptr || helpText == nullptr) {
    SysFreeString(keyText);
    SysFreeString(helpText);
    return E_OUTOFMEMORY;
  }
  *key = keyText;
  *help = helpText;
  *kind = shape->kind;
  *minimum = shape->minimum;
  *maximum = shape->maximum;
  *choiceCount = static_cast<LONG>(shape->choices.size());
  return S_OK;
}

HRESULT DescribeChoice(const SettingShape* shape, LONG choice, BSTR* name, LONG* value) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  *name = nullptr;
  // A number or switch has an empty choice list, so every choice index is refused for it.
  if (shape == nullptr || choice < 0 || static_cast<size_t>(choice) >= shape->choices.size())
    return E_INVALIDARG;
  const SettingChoice& c = shape->choices[static_cast<size_t>(choice)];
  *name = Allocated(c.name);
  if (*name == nullptr) return E_OUTOFMEMORY;
  *value = c.value;
  return S_OK;
}

HRESULT DescribeDefaults(const SettingShape* shape, LONG* defaultValue, LONG* hostDefault) {
  if (defaultValue == nullptr || hostDefault == nullptr) return E_POINTER;
  if (shape == nullptr) return E_INVALIDARG;
  *defaultValue = shape->defaultValue;
  *hostDefault = shape->hostDefault;
  return S_OK;
}

bool SettingTakes(const SettingShape& shape, LONG value) {
  if (value < shape.minimum || value > shape.maximum) return false;
  if (shape.kind != VXT_SETTING_CHOICE) return true;
  // The range alone is not enough for a choice: with 16, 24 and 32 it spans 16 to 32, so 20 gets
  // this far and is refused here.
  return std::any_of(shape.choices.begin(), shape.choices.end(),
                     [value](const SettingChoice& c) { return c.value == value; });
}

}  // namespace vx
