// The stored form of an extensible view ("AddedMembers": the split of base
// and extension, the separator's room, the extension's own view state and
// its extent when added) read from outside bytes, as window layouts and
// projects hand it back. What was read is used as the program uses it:
// loaded while extended and while retracted, extended and retracted again
// (which takes the stored split), reset to the extent at addition, stored
// again and copied. Its separator reads the same set as its own stored
// position ("Position", the window's view state of a separator).
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form under
// "ViewState"; bits 2-3 the extension's side, bit 4 with separator, bit 5
// growing, bits 6-7 the separator's options: none, a full separator reset
// by a double click, beneath an extension drawn on top, or a range fixed
// to the top/left part keeping to the far edge), then the attribute set.
#include "attributesetinput.h"
#include "fuzztarget.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/controllers/fcontroller.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "ui/views/uextensibleview.h"
#include "ui/views/useparatorview.h"

#include <cstring>

namespace extensibleview_fuzz {

constexpr const char8* kRootName = "ViewState";
constexpr const char8* kSkin = R"(<skin><templates>
<template name="Ext"><view size="0,0,150,60"><view size="5,5,40,20"/></view></template>
</templates></skin>)";

int32 flagsOf (uint8_t mode)
{
	const int32 sides[] = {UExtensibleView::kLeft, UExtensibleView::kRight, UExtensibleView::kAbove,
	                       UExtensibleView::kBelow};
	int32 flags = UExtensibleView::kKeepState | sides[(mode >> 2) & 3];
	if (mode & 0x10)
		flags |= UExtensibleView::kWithSeparator;
	if (mode & 0x20)
		flags |= UExtensibleView::kGrow;
	const int32 options[] = {0, UExtensibleView::kFullSeparator | UExtensibleView::kResetSeparator,
	                         UExtensibleView::kExtensionOnTop,
	                         UExtensibleView::kNoTopLeftEnlarge | UExtensibleView::kBaseKeepsSize};
	return flags | options[(mode >> 6) & 3];
}

/** A view of the mode's kind on a private skin, extended. */
struct ExtensibleRig
{
	UIWizard wizard;
	UIWizard* previous = nullptr;
	IPtr<FController> controller = IPtr<FController>::adopt (new FController);
	IPtr<UIntValue> extended = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	IPtr<UIntValue> size = IPtr<UIntValue>::adopt (new UIntValue (0, 100000));
	IPtr<UExtensibleView> view;

	explicit ExtensibleRig (uint8_t mode)
	{
		String error, context;
		wizard.loadSkinText (kSkin, (int32)std::strlen (kSkin), false, error, context);
		previous = UIWizard::setCurrent (&wizard);
		extended->setImmediateChanges (true);
		size->setImmediateChanges (true);
		extended->setValue (1);
		view = IPtr<UExtensibleView>::adopt (new UExtensibleView (URect (0, 0, 300, 300), extended.get (),
		                                                         flagsOf (mode), new UView (URect ()),
		                                                         controller.get (), "Ext", 20, 20, 4));
		view->setSizeValue (size.get (), false);
	}
	~ExtensibleRig ()
	{
		view->setSizeValue (nullptr, false);
		view = nullptr;
		UIWizard::setCurrent (previous);
	}
};

void useView (UExtensibleView& view, UIntValue& extended, FAttributes& stored)
{
	if (auto* separator = static_cast<USeparatorView*> (view.getSeparator ()))
	{
		separator->loadAttributes (stored);
		separator->moveWithinLimits (17);
		auto reset = IPtr<FMessage>::adopt (new FMessage ("Reset Position"));
		reset->setObject ("Separator", separator, false);
		view.handleMessage (reset.get ());
	}
	FAttributes again;
	view.storeAttributes (again);
	IPtr<UExtensibleView> copy = IPtr<UExtensibleView>::adopt (static_cast<UExtensibleView*> (view.clone ()));
	FAttributes copied;
	copy->storeAttributes (copied);
	extended.setValue (0);
	extended.setValue (1);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	FAttributes set;
	vdfuzz::readModeSet (in, kRootName, set);
	ExtensibleRig rig (in.mode);
	// Loaded while extended, then used: retracting and extending again take
	// the stored split.
	rig.view->loadAttributes (set);
	useView (*rig.view, *rig.extended, set);
	// Loaded while retracted: the next extend takes it.
	rig.extended->setValue (0);
	rig.view->loadAttributes (set);
	rig.extended->setValue (1);
	rig.size->setValue (rig.size->getValue () + 9);
	useView (*rig.view, *rig.extended, set);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (uint8_t kind : {0x10, 0x14, 0x18, 0x1C, 0x00, 0x24, 0x30, 0x50, 0x94, 0x98, 0xDC, 0xB0})
		for (uint8_t form : {0, 2})
		{
			const uint8_t mode = uint8_t (kind | form);
			FAttributes state;
			{
				ExtensibleRig rig (mode);
				if (auto* separator = static_cast<USeparatorView*> (rig.view->getSeparator ()))
					separator->moveWithinLimits (25);
				if (kind == 0x00)
				{
					rig.extended->setValue (0); // the retracted form
					rig.extended->setValue (1);
					rig.extended->setValue (0);
				}
				rig.view->storeAttributes (state);
				if (auto* separator = static_cast<USeparatorView*> (rig.view->getSeparator ()))
					separator->storeAttributes (state);
			}
			seeds.push_back (vdfuzz::modeSetSeed (mode, kRootName, state));
		}
}

} // namespace extensibleview_fuzz

VD_FUZZ_TARGET (extensibleview, extensibleview_fuzz::fuzzOne, extensibleview_fuzz::writeSeeds)
