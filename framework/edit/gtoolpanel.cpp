#include "framework/edit/gtoolpanel.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "framework/edit/geditcontroller.h"
#include "framework/edit/gtool.h"
#include "ui/app/ucontroller.h"
#include "ui/base/utimer.h"
#include "ui/controls/uimageview.h"
#include "ui/controls/uradiogroup.h"
#include "ui/controls/uswitch.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/usizehandle.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/utranslator.h"
#include "values/uintvalue.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cstdlib>

MetaClass GToolButton::metaClass (
    "GToolButton", [] () -> FUnknown* { return static_cast<FObject*> (new GToolButton); }, nullptr,
    &UIconSwitch::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GToolPanel, &UPanel::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GToolPopup, &UPopupWindow::metaClass, 1);

namespace
{

constexpr uint32 kToolButtonStyle = 0x102;
constexpr int32 kOptionMarkerElement = 18;
constexpr int32 kPanelSwitchSize = 30;
constexpr int32 kPopupButtonSize = 25;
constexpr int32 kPopupBorder = 10;
constexpr int32 kHandleSize = 10;
constexpr int32 kTitleFont = 1;    ///< the scheme's font of switch titles
constexpr int32 kTitlePadding = 8; ///< each side of a tool's name in words

/** A four-state switch bitmap's one state, else the fallback size. */
UPoint switchSize (UBitmap* bitmap, int32 fallback)
{
	if (!bitmap || bitmap->getWidth () < 1 || bitmap->getHeight () < 4)
		return UPoint (fallback, fallback);
	return UPoint (bitmap->getWidth (), bitmap->getHeight () / 4);
}

} // namespace

//------------------------------------------------------------------------
// GToolButton
//------------------------------------------------------------------------
GToolButton::GToolButton (const URect& rect, UBitmap* bitmap, GTool* owned, uint32 style, UValue* value)
: UIconSwitch (rect, bitmap, owned ? owned->getIcon () : nullptr, nullptr, style | kToolButtonStyle, value),
  tool (owned), noStrip ((style & kNoOptionStrip) != 0)
{
	if (tool)
	{
		setName (tool->getDefaultTitle ());
		setTooltip (tool->getTitle ());
		tool->addDependent (this);
		followTool ();
	}
	if (!noStrip)
	{
		const URect& frame = getFrame ();
		setFrame (URect (frame.left, frame.top, frame.right, frame.bottom + kStripHeight), false);
		updateClientRect ();
	}
}

void GToolButton::updateClientRect ()
{
	UIconSwitch::updateClientRect ();
	// The strip at the bottom stays out of the client.
	if (!noStrip)
		client = URect (0, 0, getFrame ().getWidth (), std::max (getFrame ().getHeight () - kStripHeight, 0));
}

GToolButton::GToolButton (const GToolButton& other) : UIconSwitch (other), tool (other.tool), noStrip (other.noStrip)
{
	if (tool)
	{
		tool->addRef ();
		tool->addDependent (this);
	}
}

GToolButton::~GToolButton ()
{
	if (tool)
	{
		tool->removeDependent (this);
		tool->release ();
	}
}

void GToolButton::followTool ()
{
	GToolOption* option = tool ? tool->getOption (tool->getOptionIndex ()) : nullptr;
	UBitmap* icon = option && option->getIcon () ? option->getIcon () : (tool ? tool->getIcon () : nullptr);
	if (icon != getIcon ())
		setIcon (icon);
}

bool GToolButton::isOn ()
{
	UValue* value = getValue ();
	return value && value->getValue () >= value->getMax ();
}

CmObject* GToolButton::findController () const
{
	if (UValue* value = getValue ())
		if (CmObject* target = value->getTargetObject ())
			return target;
	for (UView* up = getParent (); up; up = up->getParent ())
		if (auto* control = FCast<UControl> (static_cast<CmObject*> (up)))
			if (UValue* value = control->getValue (); value && value->getTargetObject ())
				return value->getTargetObject ();
	return nullptr;
}

void GToolButton::updateFrom (CmObject* sender, int32 message)
{
	if (tool && sender == static_cast<CmObject*> (tool))
	{
		if (message != IDependent::kDestroyed)
			followTool ();
		return;
	}
	if (sender && sender == static_cast<CmObject*> (getValue ()) && tool)
		tool->showOptionInPanel (getValue ()->getValue () != 0);
	UIconSwitch::updateFrom (sender, message);
}

void GToolButton::draw (const URect& area)
{
	UIconSwitch::draw (area);
	if (!getIcon () && tool)
		drawTitle ();
	if (noStrip || !tool || tool->countOptions () == 0 || !isOn ())
		return;
	UScheme* scheme = getScheme ();
	if (!scheme)
		return;
	const URect& client = getClientRect ();
	UColor color (0xFF000000u);
	scheme->getNamedColor ("datafieldfore", color);
	UDrawPort port (this);
	port.setPen (UPen (color));
	scheme->drawElement (port, URect (0, client.getHeight () - 2, client.getWidth (), client.getHeight () + 2),
	                     kOptionMarkerElement, nullptr);
}

void GToolButton::drawTitle ()
{
	// A tool without a picture shows its name in words, in the skin's text
	// colour over the switch's face.
	UScheme* scheme = getScheme ();
	if (!scheme)
		return;
	UFont font (scheme->getFont (kTitleFont));
	UColor color (0xFFEEF2F6u);
	scheme->getNamedColor ("datafieldfore", color);
	font.setColor (color);
	font.setDrawMode (0);
	UDrawPort port (this);
	port.setFont (font);
	const URect& client = getClientRect ();
	port.drawString (tool->getTitle (), URect (0, 0, client.getWidth (), client.getHeight ()), 0, 0); // no alignment bit: centred
}

int32 GToolButton::titleWidth () const
{
	UScheme* scheme = const_cast<GToolButton*> (this)->getScheme ();
	if (!scheme || !tool)
		return 0;
	return scheme->getFont (kTitleFont).getStringWidth (tool->getTitle ());
}

UMenu* GToolButton::buildOptionMenu () const
{
	auto* menu = new UMenu;
	if (!tool)
		return menu;
	const int32 current = tool->getOptionIndex ();
	for (int32 i = 0; i < tool->countOptions (); i++)
		if (GToolOption* option = tool->getOption (i))
			if (UMenuItem* item = menu->appendItem (option->getName ().text16 (), i, nullptr, 0, option->getIcon ()))
				item->setChecked (i == current);
	if (tool->getToolFlags () & GTool::kPaletteMenu)
	{
		menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		menu->appendItem (String (getTranslatedLiteral ("Open as Palette")).text16 (), tool->countOptions () + 1,
		                  nullptr);
	}
	return menu;
}

void GToolButton::chooseMenuItem (int32 index)
{
	if (!tool || index < 0)
		return;
	CmObject* controller = findController ();
	if (index < tool->countOptions ())
	{
		if (index == tool->getOptionIndex ())
			return;
		tool->setOptionIndex (index);
		if (controller)
			controller->updateFrom (tool, IDependent::kChanged);
		return;
	}
	// After the options: the separator, then "Open as Palette".
	if (index == tool->countOptions () + 1 && (tool->getToolFlags () & GTool::kPaletteMenu))
		tool->openToolPanel (controller);
}

bool GToolButton::onMouseDown (const UPoint& where)
{
	if (!tool || tool->countOptions () == 0 || !isOn ())
		return UIconSwitch::onMouseDown (where);
	auto keep = sharePtr (this);
	auto menu = adoptPtr (buildOptionMenu ());
	UPoint corner (0, getFrame ().getHeight ());
	localToScreen (corner);
	chooseMenuItem (menu->popup (corner, tool->getOptionIndex ()));
	return true;
}

//------------------------------------------------------------------------
// GToolPanel
//------------------------------------------------------------------------
GToolPanel::GToolPanel (GTool* owner, CmObject* listener)
: UPanel (URect (100, 100, 120, 120), 0x40020d0, owner ? owner->getDefaultTitle () : u""), tool (owner),
  controller (listener)
{
	setScheme (UDelegatingScheme::current ());
	if (UDesktop* desktop = UDesktop::instance ())
		if (UWindow* first = desktop->findWindowByType (0))
			first->addChildWindow (this);
	rebuild ();
}

GToolPanel::~GToolPanel ()
{
	if (tool)
		tool->panelClosed (this);
	// The values stop reporting first: switches going with the views must
	// not choose options.
	for (UValue* value : values)
		value->setTarget (nullptr, 0, false);
	removeAllViews ();
	radioGroup = nullptr;
	clearValues ();
}

void GToolPanel::clearValues ()
{
	for (UValue* value : values)
	{
		value->setTarget (nullptr, 0, false);
		value->release ();
	}
	values.clear ();
	if (groupValue)
	{
		groupValue->release ();
		groupValue = nullptr;
	}
}

UValue* GToolPanel::getOptionValue (int32 position) const
{
	return position >= 0 && position < countOptionValues () ? values[size_t (position)] : nullptr;
}

void GToolPanel::rebuild ()
{
	for (UValue* value : values)
		value->setTarget (nullptr, 0, false);
	if (radioGroup && removeView (radioGroup))
		radioGroup->release ();
	radioGroup = nullptr;
	clearValues ();
	const int32 n = tool ? tool->countOptions () : 0;
	const int32 rowCount = n <= kOptionsPerRow ? 1 : (n + kOptionsPerRow - 1) / kOptionsPerRow;
	const int32 perRow = std::max (1, n / rowCount + (n % rowCount != 0 ? 1 : 0));
	UBitmap* bitmap = UIWizard::findCurrentBitmap ("bmToolbarSwitchM");
	const UPoint size = switchSize (bitmap, kPanelSwitchSize);

	// One position per option and one for the no-option member; the group
	// starts on the current option.
	const int32 current = tool ? tool->getOptionIndex () : -1;
	groupValue = new UIntValue (0, n);
	groupValue->setValue (current >= 0 ? current : n);
	radioGroup = new URadioGroup (URect (0, 0, perRow * size.x, rowCount * size.y), nullptr, groupValue, 0,
	                              URect (0, 0, size.x, size.y));
	for (int32 i = 0; i < n; i++)
	{
		auto* value = new UValue;
		value->setTag (kFirstTag + i);
		value->setTarget (this, kFirstTag + i, false);
		value->setValue (i == current ? 1 : 0);
		values.push_back (value);
		const int32 x = (i % perRow) * size.x;
		const int32 y = (i / perRow) * size.y;
		GToolOption* option = tool->getOption (i);
		radioGroup->addView (new UIconSwitch (URect (x, y, x + size.x, y + size.y), bitmap,
		                                      option ? option->getIcon () : nullptr, nullptr, kToolButtonStyle, value));
	}
	// The invisible member: chosen, no option shows as current.
	auto* none = new UValue;
	none->setTag (kFirstTag + n);
	none->setTarget (this, kFirstTag + n, false);
	values.push_back (none);
	radioGroup->addView (new USwitchBase (URect (10000, 10000, 10001, 10001), none, nullptr, 0));
	radioGroup->setFrame (URect (0, 0, perRow * size.x, rowCount * size.y), false);
	addView (radioGroup);
	setSize (UPoint (perRow * size.x, rowCount * size.y));
}

void GToolPanel::showCurrentOption (bool show)
{
	if (!groupValue)
		return;
	groupValue->setValue (show && tool ? tool->getOptionIndex () : groupValue->getMax ());
	if (radioGroup)
		radioGroup->invalidate ();
}

void GToolPanel::setRadioValue (int32 index)
{
	if (groupValue)
		groupValue->setValue (index);
}

void GToolPanel::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (value && std::find (values.begin (), values.end (), value) != values.end ())
	{
		const int32 position = value->getTag () - kFirstTag;
		if (value->getValue () != 0 && tool && position >= 0 && position < tool->countOptions ())
		{
			tool->setOptionIndex (position);
			if (CmObject* listener = controller.get ())
				listener->updateFrom (tool, IDependent::kChanged);
		}
		return;
	}
	UPanel::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// GToolPopup
//------------------------------------------------------------------------
int32 GToolPopup::snapSize (int32 count, const UPoint& button, int32 height, int32& columns, int32& rowsOut)
{
	count = std::max (count, 1);
	const int32 rowsFit = button.y > 0 ? height / button.y : 1;
	int32 r = std::max (rowsFit, 1);
	int32 c = std::max (count / r, 1);
	if (r * c < count)
	{
		r = std::max (rowsFit, 1);
		c = std::max (count / r, 1);
		while (r * c < count)
			r++;
	}
	columns = std::min (c, count);
	rowsOut = std::min (r, count);
	return columns == 1 ? kSingleColumn : rowsOut;
}

GToolPopup::GToolPopup (GEditController* owner, bool pressed)
: UPopupWindow (URect (0, 0, 1000, 100), 0x10200, nullptr), editor (owner), openedWhilePressed (pressed)
{
	if (!editor)
		return;
	std::vector<GTool*> tools;
	editor->collectTools (tools, false);
	toolCount = int32 (tools.size ());
	defaultsKey.assign ("");
	String key;
	key.format ("requiredRowsFor_%d_Tools", int (toolCount));
	defaultsKey = key;
	if (FDefaults* settings = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
	{
		int32 stored = 0;
		if (settings->getInt (defaultsKey.text8 (), stored) && stored > 0)
			rows = stored;
	}
	UBitmap* bitmap = UIWizard::findCurrentBitmap ("bmToolPopupSwitch");
	buttonSize = switchSize (bitmap, kPopupButtonSize);
	setTitle (translateText16 (u"Tools"));

	// The frame image behind the buttons, following every side.
	if (UBitmap* frameImage = UIWizard::findCurrentBitmap ("bmToolPopupFrame"))
	{
		auto* image = new UImageView (URect (0, 0, 1000, 100), frameImage);
		image->setSizeMode (0xF00);
		addView (image);
	}
	for (int32 i = 0; i < toolCount; i++)
	{
		tools[size_t (i)]->addRef (); // the button's
		auto* value = new UValue;
		auto* button =
		    new GToolButton (URect (0, 0, buttonSize.x, buttonSize.y), bitmap, tools[size_t (i)], GToolButton::kNoOptionStrip, value);
		// The current tool's button shows on.
		if (tools[size_t (i)] == editor->getCurrentTool ())
			value->setValue (value->getMax ());
		value->setTarget (this, i, false);
		value->setTag (i);
		value->release (); // the button holds it
		buttons.push_back (button);
		addView (button);
	}
	// A tool without a picture is named in words: every button is as wide
	// as the widest name, so none is cut.
	for (GToolButton* button : buttons)
		if (!button->getIcon ())
			buttonSize.x = std::max (buttonSize.x, button->titleWidth () + 2 * kTitlePadding);
	const int32 columns = std::max (1, (toolCount + rows - 1) / std::max (rows, 1));
	const int32 heightRows = std::max (1, toolCount / columns);
	sizeHandle = new USizeHandle (URect (0, 0, kHandleSize, kHandleSize), 1, 1, false);
	sizeHandle->setSizeMode (0xC00);
	addView (sizeHandle);
	setSizeLimits (URect (1, 1, 10000, 10000)); // one button is the smallest popup
	setSize (UPoint (columns * buttonSize.x, heightRows * buttonSize.y));
	if (getClientRect ().getWidth () == columns * buttonSize.x && getClientRect ().getHeight () == heightRows * buttonSize.y)
	{
		// Unchanged size: no size change to snap on.
		const URect same = getClientRect ();
		clientSizeChanged (same);
	}

	// The first button under the pointer, on the main screen when it fits.
	Point pointer;
	UDesktop* desktop = UDesktop::instance ();
	if (desktop && desktop->getScreenMousePosition (pointer))
	{
		const URect& frame = getFrame ();
		int32 x = pointer.x - buttonSize.x / 2;
		int32 y = pointer.y - buttonSize.y / 2;
		Rect screen;
		if (desktop->getMonitorRect (0, false, screen) && frame.getWidth () <= screen.getWidth () &&
		    frame.getHeight () <= screen.getHeight ())
		{
			x = std::clamp (x, screen.left, screen.right - frame.getWidth ());
			y = std::clamp (y, screen.top, screen.bottom - frame.getHeight ());
		}
		UPopupWindow::setFrame (URect (x, y, x + frame.getWidth (), y + frame.getHeight ()), false);
	}
	open ();
	activateWindow ();
	restartTimer ();
	// Opened by a press: the window under the press keeps the pointer until
	// the release (the window system's implicit grab), so the popup takes
	// the mouse's tracking while the button is held and hears the drag and
	// the release itself.
	if (openedWhilePressed && desktop && desktop->getScreenMousePosition (pointer))
	{
		pressPoint = UPoint (pointer.x, pointer.y);
		desktop->setTrackingWindow (this);
		desktop->setMouseWindow (this);
	}
}

GToolPopup::~GToolPopup ()
{
	endTracking ();
	if (timer)
		std::exchange (timer, nullptr)->stop ();
	// The rows are remembered even when the editor went meanwhile.
	if (toolCount > 0)
		if (FDefaults* settings = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
			settings->setInt (defaultsKey.text8 (), rows);
	removeAllViews ();
	buttons.clear ();
}

GToolButton* GToolPopup::getButton (int32 index) const
{
	return index >= 0 && index < int32 (buttons.size ()) ? buttons[size_t (index)] : nullptr;
}

void GToolPopup::clientSizeChanged (const URect& oldClient)
{
	UPopupWindow::clientSizeChanged (oldClient);
	if (snapping || toolCount == 0)
		return;
	// Whole buttons only: the height decides the rows, the rows the columns.
	int32 columns = 1, rowCount = 1;
	rows = snapSize (toolCount, buttonSize, getClientRect ().getHeight (), columns, rowCount);
	const UPoint snapped (columns * buttonSize.x, rowCount * buttonSize.y);
	snapping = true;
	setSize (snapped);
	snapping = false;
	layoutButtons ();
}

void GToolPopup::layoutButtons ()
{
	const int32 width = getClientRect ().getWidth ();
	int32 x = 0, y = 0;
	for (GToolButton* button : buttons)
	{
		if (x > 0 && x + buttonSize.x > width)
		{
			x = 0;
			y += buttonSize.y;
		}
		button->setFrame (URect (x, y, x + buttonSize.x, y + buttonSize.y), true);
		x += buttonSize.x;
	}
	if (sizeHandle)
	{
		const URect& client = getClientRect ();
		sizeHandle->setFrame (URect (client.getWidth () - kHandleSize, client.getHeight () - kHandleSize,
		                             client.getWidth (), client.getHeight ()),
		                      true);
	}
}

void GToolPopup::restartTimer ()
{
	if (timer)
		timer->restart (kIdleMs);
	else
		timer = new UTimer (this, 0, kIdleMs);
}

void GToolPopup::highlightAt (const UPoint& where)
{
	for (GToolButton* button : buttons)
	{
		const bool over = where.isInside (button->getFrame ());
		if (over != button->isMouseOver ())
			over ? button->onMouseEnter (where) : button->onMouseLeave (where);
	}
}

bool GToolPopup::onMouseEnter (const UPoint& where)
{
	highlightAt (where);
	restartTimer ();
	return true;
}

void GToolPopup::endTracking ()
{
	if (UDesktop* desktop = UDesktop::instance ())
		if (desktop->getTrackingWindow () == this)
			desktop->setTrackingWindow (nullptr);
}

bool GToolPopup::onMouseMove (const UPoint& where)
{
	// A drag that left the press's place arms the release's pick; a
	// tremble of a few pixels is still a click.
	if (openedWhilePressed && !dragged)
	{
		UPoint screen (where);
		localToScreen (screen);
		dragged = std::abs (screen.x - pressPoint.x) > kDragSlop || std::abs (screen.y - pressPoint.y) > kDragSlop;
	}
	highlightAt (where);
	restartTimer ();
	return true;
}

bool GToolPopup::onMouseLeave (const UPoint& where)
{
	highlightAt (UPoint (-1, -1));
	return true;
}

bool GToolPopup::onMouseUp (const UPoint& where)
{
	auto keep = sharePtr (this);
	endTracking ();
	if (openedWhilePressed && !dragged)
	{
		// A click that let go where it pressed picks nothing by accident:
		// the popup stays open for a click on a tool.
		openedWhilePressed = false;
		return true;
	}
	if (openedWhilePressed)
	{
		// The release after a drag picks the button under the pointer.
		openedWhilePressed = false;
		for (GToolButton* button : buttons)
			if (where.isInside (button->getFrame ()))
			{
				if (UValue* value = button->getValue ())
					value->setValueAndNotify (value->getMax ());
				break;
			}
	}
	if (isOpen ())
		UWindow::postClose (this);
	return true;
}

int32 GToolPopup::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Timer") && timer && message->getCmObject ("Timer") == timer)
	{
		// Idle for a while: the size handle takes a press at the corner.
		std::exchange (timer, nullptr)->stop ();
		if (sizeHandle)
			sizeHandle->onMouseDown (UPoint (kHandleSize - 4, kHandleSize - 4));
		return 1;
	}
	return UPopupWindow::handleMessage (message);
}

void GToolPopup::updateFrom (CmObject* sender, int32 message)
{
	if (editor && message == IDependent::kChanged)
	{
		if (auto* value = FCast<UValue> (sender))
			for (GToolButton* button : buttons)
				if (button->getValue () == value)
				{
					if (value->getValue () != 0)
					{
						auto select = adoptPtr (new FMessage ("Select Tool"));
						select->setInt ("Index", value->getTag ());
						if (FMessenger* messenger = FMessenger::instance ())
							messenger->post (static_cast<CmObject*> (editor.get ()), select.detach ());
					}
					return;
				}
		if (auto* tool = FCast<GTool> (sender))
		{
			editor->updateFrom (tool, IDependent::kChanged);
			return;
		}
	}
	UPopupWindow::updateFrom (sender, message);
}
