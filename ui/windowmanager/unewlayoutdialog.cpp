/*
 * Edits a layout's name through a string value of the dialog's own, so the layout keeps its old
 * name until OK is pressed. The constructor builds the field and buttons, open puts the focus in
 * the field, and updateFrom handles the presses that end the dialog.
 */
#include "ui/windowmanager/unewlayoutdialog.h"

#include "components/applicationservices.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/uscheme.h"
#include "values/ustringvalue.h"
#include "ui/views/uframe.h"
#include "ui/windowmanager/uwindowlayout.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UNewLayoutDialog, &UModalDialog::metaClass, 0);

namespace
{
constexpr int32 kNewLayoutOkTag = 1;
constexpr int32 kNewLayoutCancelTag = -1;
/** The dialog passes Return in its field on to its default button. */
constexpr uint32 kNewLayoutDialogStyle = 0x80002000u;
constexpr int32 kNewLayoutWidth = 350;
constexpr int32 kNewLayoutHeight = 90;
} // namespace

// Without a layout the field starts empty, and OK still confirms.
UNewLayoutDialog::UNewLayoutDialog (UWindowLayout* layout, const char16* title)
    : UModalDialog (URect (150, 150, 150 + kNewLayoutWidth, 150 + kNewLayoutHeight), kNewLayoutDialogStyle, title),
      layout (layout),
      name (adoptPtr (new UStringValue (layout ? layout->getName ().text16 () : u"")))
{
	int32 margin = 8, fieldHeight = 20;
	// 8 and 20 stand in when there is no scheme.
	if (UScheme* scheme = getScheme ())
	{
		margin = scheme->getSize (0);
		fieldHeight = scheme->getSize (3);
	}
	auto* frame = new UFrame (URect (margin, margin, kNewLayoutWidth - margin, kNewLayoutHeight - margin), UFrame::kGroupFrame, nullptr);
	const URect& inside = frame->getClientRect ();
	// Centres the field vertically: an inside height of 60 and a field of 20 give top 20. A field
	// taller than the frame starts at 0 instead of a negative position.
	const int32 top = std::max (0, (inside.getHeight () - fieldHeight) / 2);
	const bool workspace = layout && layout->isWorkspace ();
	nameField = new UTextEdit (URect (margin, top, inside.getWidth () - margin, top + fieldHeight), 0x200001, name.get (),
	                           getTranslatedLiteral (workspace ? "Workspace Name" : "Layout Name"), 150);
	frame->addView (nameField);
	addView (frame);
	buildStandardLayout (kNewLayoutOkTag, kNewLayoutCancelTag, nullptr);
	setInitialFocusView (nameField);
}

UNewLayoutDialog::~UNewLayoutDialog () = default;

bool UNewLayoutDialog::open ()
{
	if (!UModalDialog::open ())
		return false;
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->focusView (nameField);
	return true;
}

void UNewLayoutDialog::updateFrom (CmObject* sender, int32 message)
{
	// This check makes the cast below valid. Value senders are handled entirely here and don't
	// reach the base class, whatever their tag.
	if (!sender || !sender->isTypeOf ("UValue", true))
		return UModalDialog::updateFrom (sender, message);
	auto* value = static_cast<UValue*> (sender);
	// Only presses act, not the releases that follow them.
	if (value->getValue () <= 0)
		return;
	if (value->getTag () == kNewLayoutCancelTag)
		doClose ();
	else if (value->getTag () == kNewLayoutOkTag)
	{
		// Set before doClose, so the flag already holds when the dialog closes.
		confirmed = true;
		// A name still being typed counts: the field commits it first.
		if (nameField->isEditing ())
			nameField->endEdit (true, false);
		if (layout)
			layout->setName (name->getText ().text16 ());
		doClose ();
	}
}
