// Reads an exe's resources back the way Windows reads them: the version block through the
// version API (what Explorer's Properties and Settings > Apps show) and the application
// manifest through the resource API (what the loader applies).
//
//   resource-probe.exe FILE      one JSON line:
//     {"ok":true,"fileVersion":"1.2.3.0","productVersion":"1.2.3.0","translation":"040904b0",
//      "strings":{"CompanyName":…,…},"manifests":1,"manifest":"<?xml …"}
//   or {"ok":false,"error":…} when the file has no version block.

#include <windows.h>

#include <string>
#include <vector>

#include "json_line.h"

namespace {

// The names a version block's string table is expected to hold.
constexpr const wchar_t* kStringNames[] = {L"CompanyName",  L"FileDescription", L"FileVersion",
                                           L"InternalName", L"LegalCopyright",  L"OriginalFilename",
                                           L"ProductName",  L"ProductVersion"};

std::string dotted(DWORD high, DWORD low) {
  return std::to_string(HIWORD(high)) + '.' + std::to_string(LOWORD(high)) + '.' +
         std::to_string(HIWORD(low)) + '.' + std::to_string(LOWORD(low));
}

BOOL CALLBACK countName(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
  ++*reinterpret_cast<long long*>(count);
  return TRUE;
}

// The RT_MANIFEST resources: how many there are, and the text of id 1, the process's own.
void addManifest(JsonLine& answer, const std::wstring& file) {
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    answer.field("manifests", 0LL).null("manifest");
    return;
  }
  long long count = 0;
  EnumResourceNamesW(module, RT_MANIFEST, countName, reinterpret_cast<LONG_PTR>(&count));
  answer.field("manifests", count);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes != nullptr) {
    answer.field("manifest",
                 std::string_view(static_cast<const char*>(bytes), SizeofResource(module, found)));
  } else {
    answer.null("manifest");
  }
  FreeLibrary(module);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  JsonLine answer;
  if (argc != 2) {
    answer.field("ok", false).field("error", "usage: resource-probe.exe FILE").print();
    return 2;
  }
  const std::wstring file = argv[1];
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  std::vector<unsigned char> block(size);
  if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, block.data())) {
    answer.field("ok", false).field("error", "no version block");
    addManifest(answer, file);
    answer.print();
    return 1;
  }

  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
    answer.field("ok", false).field("error", "no fixed file information").print();
    return 1;
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  answer.field("ok", fixed->dwSignature == VS_FFI_SIGNATURE)
      .field("fileVersion", dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS))
      .field("productVersion", dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS))
      .field("fileType", static_cast<long long>(fixed->dwFileType));

  // The string table is found through the first language and code page listed.
  JsonLine strings;
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) &&
      length >= 2 * sizeof(WORD)) {
    const auto* pair = static_cast<const WORD*>(value);
    wchar_t table[16];
    wsprintfW(table, L"%04x%04x", pair[0], pair[1]);
    answer.field("translation", std::wstring(table));
    for (const wchar_t* name : kStringNames) {
      const std::wstring path = L"\\StringFileInfo\\" + std::wstring(table) + L"\\" + name;
      if (VerQueryValueW(block.data(), path.c_str(), &value, &length) && length > 0) {
        // The length counts the terminating null.
        strings.field(toUtf8(name), std::wstring(static_cast<const wchar_t*>(value), length - 1));
      }
    }
  } else {
    answer.null("translation");
  }
  answer.object("strings", strings);
  addManifest(answer, file);
  answer.print();
  return 0;
}
