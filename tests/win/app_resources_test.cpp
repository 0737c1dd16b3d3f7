// The resources of Diffhawk.exe as Windows reads them: its icon, manifest and version.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win_test_support.h"

namespace {

class AppResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = SiblingPath(L"Diffhawk.exe");
    // Loaded only as data and image resources, so none of the program's code runs; the assertion
    // ends the test when the file cannot be opened.
    module_ = LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot open Diffhawk.exe, error " << GetLastError();
  }
  void TearDown() override {
    // Frees only what SetUp loaded; a failed load leaves module_ null.
    if (module_) FreeLibrary(module_);
  }

  std::string ResourceText(LPCWSTR type, LPCWSTR name) const {
    HRSRC found = FindResourceW(module_, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    // The copy takes exactly the resource's size, since resource data need not end in a zero; a
    // missing resource gives an empty string.
    return bytes ? std::string(bytes, SizeofResource(module_, found)) : std::string();
  }

  std::wstring path_;
  HMODULE module_ = nullptr;
};

TEST_F(AppResourcesTest, IconOneHoldsEachSizeWithAlpha) {
  HRSRC group = FindResourceW(module_, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr) << "icon 1 is the program's icon";
  auto* directory = static_cast<BYTE*>(LockResource(LoadResource(module_, group)));
  ASSERT_NE(directory, nullptr);
  for (int size : {16, 32, 48}) {
    // TRUE asks for icons rather than cursors; the result is the id of the image in group 1 that
    // best fits this size.
    const int id = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
    ASSERT_NE(id, 0) << size;
    HRSRC image = FindResourceW(module_, MAKEINTRESOURCEW(id), RT_ICON);
    ASSERT_NE(image, nullptr) << size;
    auto* bits = static_cast<BYTE*>(LockResource(LoadResource(module_, image)));
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bits);
    // A width equal to the asked size shows an image of that size is stored, not a larger or
    // smaller one chosen for scaling.
    EXPECT_EQ(header->biWidth, size) << "an exact image, not a scaled one";
    // 32 bits per pixel is the format that carries an alpha channel.
    EXPECT_EQ(header->biBitCount, 32) << size;
    // The image must also load as an icon, not only carry the right header.
    HICON icon = CreateIconFromResourceEx(bits, SizeofResource(module_, image), TRUE, 0x00030000, size, size,
                                          LR_DEFAULTCOLOR);
    EXPECT_NE(icon, nullptr) << size;
    if (icon) DestroyIcon(icon);
  }
}

TEST_F(AppResourcesTest, ManifestAsksForCommonControlsSixAndStaysDpiUnaware) {
  const std::string manifest = ResourceText(RT_MANIFEST, MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty()) << "manifest resource 1 of type RT_MANIFEST";
  const char* required[] = {
      "name=\"Microsoft.Windows.Common-Controls\"",
      "version=\"6.0.0.0\"",
      "publicKeyToken=\"6595b64144ccf1df\"",
      ">false</dpiAware>",
      "level=\"asInvoker\"",
  };
  // Each piece is looked for as a substring of the manifest text, so the order of the attributes
  // does not matter.
  for (const char* piece : required) EXPECT_NE(manifest.find(piece), std::string::npos) << piece;
  EXPECT_EQ(manifest.find("dpiAwareness"), std::string::npos) << "no per-monitor awareness either";
}

TEST_F(AppResourcesTest, VersionResourceNamesTheProductAndVersion) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query gives the fixed block, and its signature confirms the pointer points at one.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // MAKELONG(0, 1) puts 1 in the high word and 0 in the low one, so with a zero low dword the file
  // version is 1.0.0.0.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  struct Translation {
    WORD language, codePage;
  }* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &length));
  // At least one language and code page pair must be there before the first is read.
  ASSERT_GE(length, sizeof *translation);
  wchar_t block[64];
  // The pair becomes eight hex digits: language 0x0409 and code page 0x04b0, for instance, would
  // give StringFileInfo\040904b0.
  swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);

  struct Field {
    const wchar_t* name;
    const wchar_t* value;
  };
  const Field fields[] = {
      {L"ProductName", L"Diffhawk"},
      {L"ProductVersion", L"1.0.0"},
      {L"FileVersion", L"1.0.0"},
      {L"OriginalFilename", L"Diffhawk.exe"},
  };
  for (const Field& field : fields) {
    wchar_t* value = nullptr;
    UINT chars = 0;
    const std::wstring query = std::wstring(block) + field.name;
    // The value points into info, so info must stay alive while it is compared.
    ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &chars)) << query;
    EXPECT_STREQ(value, field.value);
  }
}

}  // namespace
