// A plug-in editor window's entry in a window layout from crafted bytes: the
// attribute set the editor-window factory restores ("PlugId", "userState",
// "GenericEditor" and the older layouts' "plugNodeID" block: a 'CONT' tag in
// either byte order and an archive string), in its XML or binary form, read
// as the factory reads it when a layout is applied, up to the device look-up
// (the window it would open is not made here); or one "plugNodeID" block
// alone.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 the
// block alone), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/archivestring.h"
#include "plugins/hosting/kpxeditorwindow.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "ui/views/ubaseview.h"

#include <vector>

namespace plugeditorlayout_fuzz {

constexpr const char8* kLayoutRoot = "Window";
constexpr uint32 kNodeTag = 0x434F4E54; // 'CONT'

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	String path;
	if (in.mode & 4)
	{
		KPXFXEditorFactory::readLegacyNodeId (in.body.data (), (int32)in.body.length (), path);
		return 0;
	}
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kLayoutRoot, *stored);
	const int32 legacySize = stored->getBinaryDataSize ("plugNodeID");
	if (legacySize > 0 && legacySize <= (1 << 20))
	{
		std::vector<char> bytes ((size_t)legacySize);
		if (stored->getBinary ("plugNodeID", bytes.data (), (uint32)legacySize) == kResultOk)
			KPXFXEditorFactory::readLegacyNodeId (bytes.data (), legacySize, path);
	}
	// The entries the restore reads besides the block.
	if (path.length () == 0)
		stored->getString ("PlugId", path);
	int32 number = 0;
	stored->getInt32 ("userState", number);
	stored->getInt32 ("GenericEditor", number);
	KPXFXEditorFactory::findDevice (path);
	vdfuzz::exerciseSet (*stored);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (int16 order : {kLittleEndian, kBigEndian})
	{
		// The older block, as those layouts wrote it.
		FMemoryStream block;
		block.byteOrder = order;
		block.writeInt32u (kNodeTag);
		writeStringToStream (String ("Inserts\\Channel 1\\Slot 1"), block);
		const uint8_t blockMode = (uint8_t)(4 | (order == kBigEndian ? 1 : 0));
		vdfuzz::Bytes alone (1, blockMode);
		alone.insert (alone.end (), static_cast<const uint8_t*> (block.getData ()),
		              static_cast<const uint8_t*> (block.getData ()) + block.getSize ());
		seeds.push_back (alone);
		for (uint8_t form : {0, 2})
		{
			const uint8_t mode = (uint8_t)(form | (order == kBigEndian ? 1 : 0));
			// What the factory stores today.
			auto state = IPtr<FAttributes>::adopt (new FAttributes);
			state->setText16 ("PlugId", u"Inserts\\Channel 1\\Slot 1");
			state->setInt ("userState", UBaseView::kPanel);
			state->setInt ("GenericEditor", 1);
			seeds.push_back (vdfuzz::modeSetSeed (mode, kLayoutRoot, *state));
			// An older layout's entry.
			auto older = IPtr<FAttributes>::adopt (new FAttributes);
			older->setBinary ("plugNodeID", block.getData (), (int32)block.getSize (), true);
			older->setInt ("userState", UBaseView::kDocument);
			seeds.push_back (vdfuzz::modeSetSeed (mode, kLayoutRoot, *older));
		}
	}
}

} // namespace plugeditorlayout_fuzz

VD_FUZZ_TARGET (plugeditorlayout, plugeditorlayout_fuzz::fuzzOne, plugeditorlayout_fuzz::writeSeeds)
