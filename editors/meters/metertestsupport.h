// Test support for the meters: a skin folder with the meter colour
// collections and the bitmaps a test names (each of one colour), written into
// a temporary folder and loaded into a wizard. Tests only; main thread.
#pragma once

#include "storage/fnpath.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/skins/uiwizard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace metertest {

/** The default colours of the meters, distinct for every name. */
constexpr const char* kMeterColors = R"(
 <propertycollection name="PreferenceBigMeterColors">
  <property name="criticalColor" value="#FF0000"/><property name="criticalColor2" value="#FF8000"/>
  <property name="optimalColor" value="#FFFF00"/><property name="optimalColor2" value="#80FF00"/>
  <property name="lowColor" value="#00FF00"/>
 </propertycollection>)";

/** A dependent that counts the change notifications (message 1) it hears. */
struct ChangeCounter : IDependent
{
	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	void update (FUnknown*, int32 message) override { heard += message == kChanged ? 1 : 0; }
	int32 heard = 0;
};

struct SkinBitmap
{
	const char* name;
	int32 width;
	int32 height;
	uint32 word; ///< every pixel, premultiplied
};

/** Writes "skin.xml" (the resources given, then the colours) and the
 * bitmaps as "<name>.png" into folder and loads the skin into the wizard. */
inline void loadMeterSkin (UIWizard& wizard, const std::filesystem::path& folder, const std::string& resources,
                           const std::vector<SkinBitmap>& bitmaps)
{
	std::filesystem::create_directories (folder);
	std::string text = "<skin><resources>";
	for (const SkinBitmap& bitmap : bitmaps)
		text += std::string ("<bitmap name=\"") + bitmap.name + "\" path=\"" + bitmap.name + ".png\"/>";
	text += resources + kMeterColors + "</resources></skin>";
	std::ofstream (folder / "skin.xml") << text;
	for (const SkinBitmap& bitmap : bitmaps)
	{
		FNPath path;
		path.setNativePath ((folder / (std::string (bitmap.name) + ".png")).string ().c_str ());
		const std::vector<uint32> words (size_t (bitmap.width * bitmap.height), bitmap.word);
		ASSERT_TRUE (uitest::bitmapOfWords (bitmap.width, bitmap.height, words)->saveToFile (path));
	}
	FNPath skinPath;
	skinPath.setNativePath (folder.string ().c_str ());
	String error, context;
	ASSERT_TRUE (wizard.loadSkinFromPath (skinPath, error, context)) << error.text8 ();
}

} // namespace metertest
