// Skins from outside: a resource pack or a skin folder mounted through the
// skin loader of the wizard, its includes followed, then its resources built
// the way the program builds them (images of every kind, collections,
// property collections, cursors, bitmap fonts, preloading), its declared
// values made, its presets added to the preset lists (and removed again),
// the mutation titles beside it read, and a text in memory merged into it.
//
// Input: one mode byte, then the skin.
//   bit 0 set: the rest is a resource pack, mounted as "skin.zrf";
//   bit 0 clear: the rest is a folder, each file its path, a 0 byte, the
//     content's length (4 bytes, little-endian) and the content (paths that
//     are absolute or climb are skipped: the harness writes only inside its
//     own temporary folder);
//   bit 1: preload every resource before the look-ups;
//   bit 2: the first file's text is merged into the loaded skin from memory.
#include "fuzzobjects.h"

#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "ui/desktop/ucursor.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapcollection.h"
#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/ucolor.h"
#include "ui/skins/skinmutations.h"
#include "ui/skins/skinresources.h"
#include "ui/skins/uguivalues.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace skinpack_fuzz {

constexpr size_t kMaxFiles = 32;

std::filesystem::path scratchFolder ()
{
	return std::filesystem::temp_directory_path () / ("vd-skinpack-fuzz-" + std::to_string (::getpid ()));
}

bool safeRelativePath (const std::string& path)
{
	if (path.empty () || path[0] == '/' || path.size () > 200)
		return false;
	size_t start = 0;
	while (start <= path.size ())
	{
		size_t end = path.find ('/', start);
		if (end == std::string::npos)
			end = path.size ();
		const std::string part = path.substr (start, end - start);
		if (part.empty () || part == "." || part == "..")
			return false;
		start = end + 1;
	}
	return true;
}

void writeFile (const std::filesystem::path& path, const char* data, size_t size)
{
	std::error_code failed;
	std::filesystem::create_directories (path.parent_path (), failed);
	std::ofstream out (path, std::ios::binary);
	out.write (data, (std::streamsize)size);
}

// Every resource of the section built as the program builds it.
void useResources (UIDescription& skin, FTagNode* section)
{
	for (FTagNode* node : section->getChildren ())
	{
		const char8* name = node->name.c_str ();
		if (node->isOfType (kTagBitmap))
		{
			if (UBitmap* bitmap = skin.getBitmap (name))
			{
				bitmap->getWidth ();
				bitmap->getHeight ();
			}
		}
		else if (node->getType () == kTagBitmapcollection)
		{
			if (UBitmapCollection* collection = skin.getBitmapCollection (name))
				for (int32 i = 0; i < collection->count (); i++)
					collection->at (i);
		}
		else if (node->getType () == kTagPropertycollection)
		{
			if (UPropertyCollection* properties = skin.getPropertyCollection (name))
				for (int32 i = 0; properties->getNameAt (i); i++)
					properties->getValueAt (i);
		}
		else if (node->getType () == kTagCursor)
			skin.getCursor (name);
		else if (node->getType () == kTagBitmapfont)
		{
			if (UBitmapFont* font = skin.getBitmapFont (name))
				font->getStringWidth (u"Take 1");
		}
		if (node->countChildren () > 0 && node->getType () != kTagBitmapcollection)
			useResources (skin, node);
	}
}

void useValues (UIWizard& wizard, UGuiValues& values, FTagNode* node)
{
	for (FTagNode* child : node->getChildren ())
	{
		if (child->getType () == kTagValuedefine)
			values.addDefinition (*static_cast<FValueDefineNode*> (child), nullptr, wizard);
		useValues (wizard, values, child);
	}
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();

	const std::filesystem::path folder = scratchFolder ();
	std::error_code failed;
	std::filesystem::remove_all (folder, failed);
	std::filesystem::create_directories (folder / "Skin", failed);

	std::string firstText;
	std::filesystem::path location;
	if (mode & 1)
	{
		location = folder / "skin.zrf";
		writeFile (location, reinterpret_cast<const char*> (body.data ()), body.size ());
	}
	else
	{
		location = folder / "Skin";
		const std::string all (body.begin (), body.end ());
		size_t at = 0;
		for (size_t files = 0; files < kMaxFiles && at < all.size (); files++)
		{
			const size_t nameEnd = all.find ('\0', at);
			if (nameEnd == std::string::npos || all.size () - nameEnd - 1 < 4)
				break;
			const std::string path = all.substr (at, nameEnd - at);
			const auto* sizeBytes = reinterpret_cast<const uint8_t*> (all.data () + nameEnd + 1);
			const size_t length = std::min<size_t> (
			    sizeBytes[0] | sizeBytes[1] << 8 | sizeBytes[2] << 16 | (size_t)sizeBytes[3] << 24, all.size () - nameEnd - 5);
			const std::string content = all.substr (nameEnd + 5, length);
			at = nameEnd + 5 + length;
			if (firstText.empty ())
				firstText = content;
			if (safeRelativePath (path))
				writeFile (location / path, content.data (), content.size ());
		}
	}

	UIWizard wizard;
	wizard.defineFlag ("A");
	FNPath native;
	native.setNativePath (location.string ().c_str ());
	String error, context;
	if (wizard.loadSkinFromPath (native, error, context))
	{
		UIDescription& skin = *wizard.getDescription ();
		if (mode & 2)
			skin.preloadResources ();
		useResources (skin, skin.getResources ());
		skin.getPreviewBitmap ();
		UGuiValues values;
		useValues (wizard, values, skin.getTemplates ());
		for (FTagNode* node : skin.getTemplates ()->getChildren ())
			if (UValue* value = wizard.findValue (node->name.c_str (), nullptr))
				value->release ();
		// The mutation titles beside the skin, read as at shut-down.
		UIWizard* previous = UIWizard::setCurrent (&wizard);
		{
			Mutations mutations;
			for (int32 i = 0; i < mutations.count (); i++)
				mutations.at (i).size ();
		}
		UIWizard::setCurrent (previous);
		if ((mode & 4) && !firstText.empty ())
			wizard.loadSkinText (firstText.data (), (int32)firstText.size (), true, error, context);
	}
	// Loading adds the skin's presets to the process-wide preset lists: they
	// are removed again.
	if (UIDescription* skin = wizard.getDescription ())
		for (FTagNode* node : skin->getResources ()->getChildren ())
			if (node->getType () == kTagPreset)
			{
				String id;
				id.assignUtf8 (node->data.c_str ());
				FPresetList* list = FPresetPool::instance ().findOrCreateList (id.text16 (), false);
				while (list && list->countPresets (false) > 0 && list->removePreset (0))
					;
			}
	// Loading registers the skin's cursors by name: the registry is emptied
	// again (it starts empty), so no input leaves anything behind.
	UCursor::releaseAll ();
	std::filesystem::remove_all (folder, failed);
	return 0;
}

vdfuzz::Bytes folderSeed (uint8_t mode, const std::vector<std::pair<std::string, std::string>>& files)
{
	vdfuzz::Bytes seed (1, mode);
	for (const auto& [path, content] : files)
	{
		seed.insert (seed.end (), path.begin (), path.end ());
		seed.push_back (0);
		for (int shift = 0; shift < 32; shift += 8)
			seed.push_back ((uint8_t)(content.size () >> shift));
		seed.insert (seed.end (), content.begin (), content.end ());
	}
	return seed;
}

// A small image in our own PNG form.
std::string pngOf (int32 width, int32 height)
{
	std::vector<vdfuzz::Bytes> encoded;
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (width, height), 0));
	bitmap->colorize (UColor (0xFF20A040u), 0);
	vdfuzz::appendEncodedImages (bitmap->getPlatformBitmap (), encoded);
	return encoded.empty () ? std::string () : std::string (encoded[0].begin (), encoded[0].end ());
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const std::string skin = R"(<skin><header><info name="Skin-Name" value="Seed"/><include file="parts/more.xml"/>
<include file="../escape.xml" condition="NOT A"/><bitmap name="Preview-Bitmap" path="img/strip.png"/></header>
<resources>
 <bitmap name="strip" path="img\strip.png" alpha="#80" colorize="#FF0000" mask="0,0,0,255"/>
 <filmstrip name="frames" path="strip" framecount="4" framealign="horizontal"/>
 <section name="part" path="strip" rect="1,0,3,2" data="reference"/><section name="cut" path="img/strip.png" size="0,0,2,2"/>
 <section name="loop" path="loop" rect="0,0,1,1"/><dbitmap name="nine" path="strip" center="1,0,1,1" style="hrepeat"/>
 <bitmapcollection name="set"><bitmap name="a" path="img/strip.png"/><section name="b" path="strip" rect="0,0,1,1"/></bitmapcollection>
 <propertycollection name="props"><property name="x" value="1" condition="A OR B"/><property name="y" value="2" condition="B"/></propertycollection>
 <cursor name="hand" path="img/strip.png" hotspot="1,1"/><cursor name="file" path="hand.cur"/>
 <bitmapfont name="font" bitmap="strip" chars="0123" columns="4" charwidth="auto" fallback="face:label|size:9"/>
 <bitmapfont name="listed" bitmap="strip" chars="standard" columns="95" charwidth="0=1,[1-3]=0.5;"/>
 <preset name="One" path="presets/one.xml" data="SkinFuzz"/>
</resources>
<templates><template name="Main" size="0,0,100,20"><valuedefine name="level" type="int" scope="global" min="0" max="9" setting="4"/></template></templates>
</skin>)";
	const std::string more = R"(<templates><template name="Dialog"/></templates><resources><bitmap name="more" path="../img/strip.png"/></resources>)";
	const std::string png = pngOf (8, 2);
	const std::vector<std::pair<std::string, std::string>> files = {
	    {"skin.xml", skin},
	    {"parts/more.xml", more},
	    {"img/strip.png", png},
	    {"hand.cur", std::string ("\0\0\2\0\0\0", 6)},
	    {"presets/one.xml", "<SkinFuzzPreset>\n   <Attributes name=\"Preset\"/>\n</SkinFuzzPreset>"},
	    {"mutations.xml", "<skin><mutations><string title=\"One\"/><g><string title=\"Two\"/></g><string/></mutations></skin>"}};
	for (uint8_t mode : {0, 2, 6})
		seeds.push_back (folderSeed (mode, files));
	for (uint8_t mode : {1, 3})
	{
		seeds.push_back (vdfuzz::resourcePackOf (files, false, vdfuzz::Bytes (1, mode)));
		seeds.push_back (vdfuzz::resourcePackOf (files, true, vdfuzz::Bytes (1, mode)));
	}
}

} // namespace skinpack_fuzz

VD_FUZZ_TARGET (skinpack, skinpack_fuzz::fuzzOne, skinpack_fuzz::writeSeeds)
