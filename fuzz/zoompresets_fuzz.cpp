// A time editor's stored zoom presets from crafted bytes: a preset file as
// the editor's preset folder keeps it (an XML set under the list's tag with
// the preset set under "Preset"), or (mode bit 2) the preset set alone in
// its XML or binary attribute form. What was read is used as the program
// uses it: applied to an editor over 1000 seconds through its zoom memory,
// then stored again from the zoom it gave.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form of a bare set,
// bit 2 a bare set), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimescaleview.h"
#include "editors/timeedit/pzoommemory.h"
#include "model/root/mroot.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fxmlarchive.h"
#include "ui/views/uview.h"

namespace zoompresets_fuzz {

constexpr const char8* kPresetRoot = "Zoom_Preset";

/** An editor over 1000 seconds with its ruler and zoom memory. */
struct ZoomScene
{
	IPtr<MRoot> root = adoptPtr (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MTimeEditController> editor = adoptPtr (new MTimeEditController (root.get ()));
	IPtr<PEditUnitController> unit = adoptPtr (new PEditUnitController);
	IPtr<UView> frame = adoptPtr (new UView (URect (0, 0, 1100, 60)));
	PZoomMemory* memory = nullptr;

	ZoomScene ()
	{
		root->setLength (1000.);
		editor->getTimeScale ()->setEnd (TTime (secondsDomain, 1000.));
		editor->addUnitController (unit.get ());
		frame->addView (editor->createRuler (URect (0, 0, 1015, 20), 6));
		unit->addView (editor->getRuler ());
		memory = new PZoomMemory (URect (1020, 30, 1036, 45), editor.get ());
		frame->addView (memory);
	}
	~ZoomScene ()
	{
		frame = nullptr;
		editor = nullptr;
	}
};

void apply (CmObject* preset)
{
	ZoomScene scene;
	scene.memory->loadPreset (preset);
	scene.editor->getTimeScale ()->getUnitsPerPixel ();
	if (auto again = IPtr<FAttributes>::adopt (scene.memory->storePreset ()))
		vdfuzz::exerciseSet (*again);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	if (size > 0 && (data[0] & 4))
	{
		vdfuzz::ModeStream in (data, size);
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		vdfuzz::readModeSet (in, kPresetRoot, *set);
		apply (set.get ());
		return 0;
	}
	vdfuzz::ModeStream in (data, size);
	auto file = IPtr<FAttributes>::adopt (new FAttributes);
	{
		FXmlArchive archive (&in.stream, FXmlArchive::kRead);
		if (!archive.readSet (kPresetRoot, *file))
			return 0;
	}
	// As the folder list hands it out: any object under "Preset".
	if (auto preset = IPtr<CmObject>::adopt (file->getObject ("Preset", "CmObject")))
		apply (preset.get ());
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	IPtr<FAttributes> preset;
	{
		ZoomScene scene;
		scene.editor->getTimeScale ()->setUnitsPerPixel (0.25);
		preset = IPtr<FAttributes>::adopt (scene.memory->storePreset ());
	}
	if (!preset)
		return;
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, 0);
		FAttributes file;
		file.setInt ("Can Modify", 1);
		file.setObject ("Preset", sharePtr (preset.get ()).detach (), true);
		FXmlArchive archive (&stream, FXmlArchive::kWrite);
		archive.writeSet (kPresetRoot, file);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	for (uint8_t mode : {4, 5, 6})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kPresetRoot, *preset));
}

} // namespace zoompresets_fuzz

VD_FUZZ_TARGET (zoompresets, zoompresets_fuzz::fuzzOne, zoompresets_fuzz::writeSeeds)
