/*
 * Applies a parsed script to a registry root by walking its key tree depth first. RegisterKey
 * opens or creates a node, then sets its default value, its named values and its subkeys, while
 * UnregisterKey clears values and subkeys first and then decides whether the node itself can go.
 * Both recurse through the node's own open handle, and the first failing code ends the walk and
 * reaches the caller as an HRESULT.
 */
#include "runtime/registrar/registrar_engine.h"

#include "runtime/registrar/registry_writer.h"

namespace comrt {

namespace {

LONG SetValue(HKEY key, const RegistrarValue& value) {
  // An empty name is passed as null, which addresses the key's default value.
  return RegSetValueExW(key, value.name.empty() ? nullptr : value.name.c_str(), 0, value.type,
                        value.data.data(), static_cast<DWORD>(value.data.size()));
}

LONG RegisterKey(const RegistrarKey& node, HKEY parent) {
  if (node.marker == KeyMarker::Delete) return DeleteKeyTree(parent, node.name);
  if (node.marker == KeyMarker::ForceRemove) {
    const LONG rc = DeleteKeyTree(parent, node.name);
    if (rc != ERROR_SUCCESS) return rc;
  }
  RegKey key;
  LONG rc = RegCreateKeyExW(parent, node.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, key.Put(), nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  if (node.defaultValue) {
    rc = SetValue(key.Get(), *node.defaultValue);
    if (rc != ERROR_SUCCESS) return rc;
  }
  for (const RegistrarValue& value : node.values) {
    rc = SetValue(key.Get(), value);
    if (rc != ERROR_SUCCESS) return rc;
  }
  for (const RegistrarKey& sub : node.subkeys) {
    rc = RegisterKey(sub, key.Get());
    if (rc != ERROR_SUCCESS) return rc;
  }
  return ERROR_SUCCESS;
}

LONG UnregisterKey(const RegistrarKey& node, HKEY parent) {
  // Registration only removed this key, so there is nothing to take back.
  if (node.marker == KeyMarker::Delete) return ERROR_SUCCESS;
  if (node.marker == KeyMarker::ForceRemove) return DeleteKeyTree(parent, node.name);
  LONG rc;
  {
    RegKey key;
    rc = RegOpenKeyExW(parent, node.name.c_str(), 0, KEY_ALL_ACCESS, key.Put());
    // Without the key there can be no values or subkeys beneath it to unregister.
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    for (const RegistrarValue& value : node.values) {
      rc = RegDeleteValueW(key.Get(), value.name.c_str());
      if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return rc;
    }
    for (const RegistrarKey& sub : node.subkeys) {
      rc = UnregisterKey(sub, key.Get());
      if (rc != ERROR_SUCCESS) return rc;
    }
    // The default value does not count as content, so a key left with just that is still deleted.
    if (node.marker == KeyMarker::NoRemove || KeyHasContent(key.Get())) return ERROR_SUCCESS;
  }
  // The inner scope has already closed the node's handle, so the key is not held open here while
  // it is deleted by name.
  rc = RegDeleteKeyW(parent, node.name.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

}  // namespace

HRESULT RegisterScript(const RegistrarScript& script, HKEY root) {
  for (const RegistrarKey& key : script.keys) {
    const LONG rc = RegisterKey(key, root);
    if (rc != ERROR_SUCCESS) return RegistryResult(rc);
  }
  return S_OK;
}

HRESULT UnregisterScript(const RegistrarScript& script, HKEY root) {
  for (const RegistrarKey& key : script.keys) {
    const LONG rc = UnregisterKey(key, root);
    if (rc != ERROR_SUCCESS) return RegistryResult(rc);
  }
  return S_OK;
}

}  // namespace comrt
