// Plug-in skins: a plug-in of ours hands a fuzzed template name (unterminated
// when it fills the whole buffer), a fuzzed skin text and fuzzed file bytes
// (under any path, with a lying size when asked), and createPlugInSkinView
// builds the view as it does for any plug-in. Everything the plug-in hands
// over must be read within the sizes it gives.
//
// With mode bit 2 the plug-in is of the older kind instead: it offers a
// ready view of the rectangle the first 16 file bytes give (four
// big-endian int32), which must be refused when it does not fit.
//
// Input: one mode byte (bit 0: sizes lie; bit 1: no file access; bit 2: an
// older plug-in), the name's length (one byte, at most 128 used), the name,
// the skin text's length (two bytes, big-endian), the text, then the file
// bytes.
#include "fuzztarget.h"

#include "core/iptr.h"
#include "ui/skins/uplugskin.h"
#include "ui/skins/uplugskintestsupport.h"
#include "ui/skins/uguivalues.h"
#include "ui/views/ubaseview.h"

#include <cstring>
#include <string>
#include <vector>

DEFINE_ABSTRACT_FCLASS (uitest::TestSkinPlugIn, &CmObject::metaClass, 0);

namespace plugskin_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	const size_t nameLength = std::min<size_t> (input.byte (), IPlugSkinProvider::kTemplateNameSize);
	vdfuzz::Bytes name = input.take (nameLength);
	const size_t textLength = (size_t (input.byte ()) << 8) | input.byte ();
	vdfuzz::Bytes text = input.take (textLength);
	vdfuzz::Bytes file = input.rest ();

	if (mode & 4)
	{
		int32 numbers[4] = {};
		for (size_t i = 0; i < 16 && i < file.size (); i++)
			numbers[i / 4] = int32 ((uint32 (numbers[i / 4]) << 8) | file[i]);
		auto old = IPtr<uitest::OldStylePlugIn>::adopt (new uitest::OldStylePlugIn);
		old->size = Kpx::ViewRect{numbers[0], numbers[1], numbers[2], numbers[3]};
		auto view = IPtr<UBaseView>::adopt (
		    createPlugInSkinView (static_cast<IPlugViewProviderObsolete*> (old.get ()), "Main", nullptr));
		return 0;
	}
	auto plugIn = IPtr<uitest::TestSkinPlugIn>::adopt (new uitest::TestSkinPlugIn);
	plugIn->templateName.assign (name.begin (), name.end ());
	plugIn->skin.assign (text.begin (), text.end ());
	plugIn->files["*"].assign (file.begin (), file.end ());
	plugIn->liesAboutSizes = (mode & 1) != 0;
	plugIn->offersFiles = (mode & 2) == 0;
	auto view = IPtr<UBaseView>::adopt (createPlugInSkinView (static_cast<IPlugSkinProvider*> (plugIn.get ()), "Main", nullptr));
	UGuiValues::releaseAll ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const char* const skins[] = {
	    R"(<skin><resources><bitmap name="knob" path="knob.png"/></resources>)"
	    R"(<templates><template name="Main"><view size="0,0,40,20"/><image bitmap="knob" size="0,20,10,10"/></template></templates></skin>)",
	    R"(<skin><templates><template name="Main"><text name="gain" size="0,0,50,16"/></template></templates></skin>)",
	};
	const std::string fullName (IPlugSkinProvider::kTemplateNameSize, 'M');
	for (const char* skin : skins)
		for (const std::string& name : {std::string ("Main"), fullName})
			for (uint8_t mode : {0, 1, 2})
			{
				vdfuzz::Bytes seed (1, mode);
				seed.push_back ((uint8_t)name.size ());
				seed.insert (seed.end (), name.begin (), name.end ());
				const size_t length = std::strlen (skin);
				seed.push_back ((uint8_t)(length >> 8));
				seed.push_back ((uint8_t)length);
				seed.insert (seed.end (), skin, skin + length);
				const char* bytes = "not an image";
				seed.insert (seed.end (), bytes, bytes + std::strlen (bytes));
				seeds.push_back (seed);
			}
	// Older plug-ins: a fitting rectangle, one turned inside out, one too
	// wide for its numbers.
	const int32 rects[][4] = {{10, 20, 130, 100}, {50, 0, 10, 10}, {-2147483647 - 1, 0, 2147483647, 10}};
	for (const auto& rect : rects)
	{
		vdfuzz::Bytes seed = {4, 4, 'M', 'a', 'i', 'n', 0, 0};
		for (int32 number : rect)
			for (int shift = 24; shift >= 0; shift -= 8)
				seed.push_back (uint8_t (uint32 (number) >> shift));
		seeds.push_back (seed);
	}
}

} // namespace plugskin_fuzz

VD_FUZZ_TARGET (plugskin, plugskin_fuzz::fuzzOne, plugskin_fuzz::writeSeeds)
