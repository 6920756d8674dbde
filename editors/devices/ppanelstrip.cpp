/*
 * Puts one button per studio device panel in a small window and passes presses back to the studio.
 * The constructor gives each button a value whose tag encodes the panel's index; a change of that
 * value arrives in updateFrom, which turns the tag back into the index. The window manager reaches
 * the strip through a factory held in a file-wide pointer, made at start-up and dropped at
 * shutdown.
 */
#include "editors/devices/ppanelstrip.h"

#include "devices/studio/pstudio.h"

#include "components/applicationservices.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/utextbutton.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"
#include "ui/views/urowcolumn.h"
#include "ui/windowmanager/uwindowmanager.h"

#include <algorithm>
#include <utility>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (PPanelStrip, &UPanel::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PPanelStripFactory, &UWindowFactory::metaClass, 0);

namespace {

constexpr uint32 kStripStyle = 0x20D0;
constexpr int32 kSpacing = 2;
constexpr int32 kButtonWidth = 100;

PPanelStripFactory* stripFactory = nullptr;

} // namespace

ONE_TIME_STARTUP (panelStripFactoryHook, "PPanelStripFactory", 50)
{
	if (!stripFactory)
		stripFactory = new PPanelStripFactory; // registers itself
	return true;
}

ONE_TIME_SHUTDOWN (panelStripFactoryShutdown, "PPanelStripFactory", 50)
{
	// The pointer is cleared first, so a second run finds null and does nothing. The window
	// manager lets go of the factory before its reference is released.
	if (PPanelStripFactory* factory = std::exchange (stripFactory, nullptr))
	{
		UWindowManager::withdrawFactory (factory);
		factory->release ();
	}
	return true;
}

PPanelStrip::PPanelStrip (PStudio* studio)
: UPanel (URect (0, 400, 100, 800), kStripStyle, getTranslatedLiteral ("Devices")), studio (studio)
{
	UScheme* scheme = getScheme ();
	const int32 buttonHeight = scheme ? scheme->getSize (1) : 0;

	column = new URowColumn (URect (0, 0, getWidth (), getHeight ()), URowColumn::kVertical);
	column->setMargins (0, 0, kSpacing, kSpacing);
	std::vector<UControl*> buttons;
	const int32 count = studio ? studio->countDevicePanels () : 0;
	for (int32 i = 0; i < count; i++)
	{
		String name, title;
		studio->getDevicePanelInfo (i, name, title);
		// The value is stored before the button is made and stays even if no button results, so an
		// index into values is always the panel's index. Panel 2 gets tag 1002.
		auto* value = new UValue;
		value->setTarget (this, kButtonTags + i, false);
		values.push_back (value);
		const URect rect (0, 0, kButtonWidth, buttonHeight);
		FString text;
		text.assign (title);
		UControl* button = scheme ? scheme->createControl (0, rect, 0, value, text.text16 ()) : nullptr;
		if (!button)
			continue;
		if (auto* textButton = FCast<UTextButton> (button))
			textButton->sizeToContent ();
		buttons.push_back (button);
	}
	// Two passes, because the widest button is known only after all are sized: widths 80, 120 and
	// 95 all become 120.
	int32 widest = 0;
	for (UControl* button : buttons)
		widest = std::max (widest, button->getFrame ().getWidth ());
	for (UControl* button : buttons)
	{
		const URect& at = button->getFrame ();
		button->setFrame (URect (at.left, at.top, at.left + widest, at.bottom), false);
		column->addView (button);
	}
	column->sizeToFit (kSpacing, kSpacing);
	const URect& fitted = column->getFrame ();
	const URect placed (0, 0, fitted.getWidth (), fitted.getHeight ());
	column->setFrame (placed, false);
	addView (new UFrame (placed, UFrame::kDialogFrame, nullptr));
	addView (column);

	// The size comes before the position, which reads the frame's width: a right edge of 1920 and
	// a frame 120 wide give x = 1800.
	setSize (UPoint (placed.getWidth (), placed.getHeight ()));
	if (UDesktop* desktop = UDesktop::instance ())
	{
		const Rect& screen = desktop->getMainWorkArea ();
		setPosition (UPoint (screen.right - getFrame ().getWidth (), screen.top + 100));
	}
	open ();
}

PPanelStrip::~PPanelStrip ()
{
	for (UValue* value : values)
	{
		// A value that is still referenced elsewhere must not keep pointing at the destroyed
		// strip, so the target goes before the reference.
		value->setTarget (nullptr, value->getTag (), false);
		value->release ();
	}
}

UValue* PPanelStrip::getButtonValue (int32 index) const
{
	return index >= 0 && index < countButtons () ? values[static_cast<size_t> (index)] : nullptr;
}

void PPanelStrip::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || value->getTag () < kButtonTags || !studio)
		return;
	studio->togglePanelAt (value->getTag () - kButtonTags);
}

bool PPanelStripFactory::ownsWindow (CmObject* window)
{
	return window && std::strcmp (window->getClassName (), "PPanelStrip") == 0;
}

UWindow* PPanelStripFactory::newWindow (CmObject* context)
{
	PStudio* studio = PStudio::current ();
	if (!studio)
		return nullptr;
	// The studio makes and keeps the strip, so an open one is returned as it is. After
	// showPanelStrip the studio is asked again, and the result is null if it still has none.
	if (auto* open = FCast<PPanelStrip> (studio->getPanelStrip ()))
		return open;
	studio->showPanelStrip ();
	return FCast<PPanelStrip> (studio->getPanelStrip ());
}
