/*
 * Builds the preference page for meter colours and paints the result into the skin's meter
 * bitmaps. Three stores carry the data: pageList holds the applied sets, editList the clones an
 * open page edits, and referenceSet the one set the bitmaps are painted from. createView clones
 * pageList into editList, the coordinator links the selected point to the page's fields, and apply
 * passes the edits to referenceSet, pageList and the MeterBitmapProvider's definition. save writes
 * that definition, so it has to follow apply for edits to be stored. Registration adds the page
 * and fills a definition that doesn't load.
 */
#include "app/application/plookaudiometerpreference.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "editors/meters/breakpoints.h"
#include "editors/meters/meterbitmapprovider.h"
#include "editors/meters/ppmtranslator.h"
#include "storage/fattributes.h"
#include "ui/controls/ucolorcell.h"
#include "ui/controls/ucolorwheel.h"
#include "ui/controls/uimageview.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/utextbutton.h"
#include "ui/controls/utextedit.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/uskincolor.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"
#include "values/umiscvalues.h"
#include "values/ustringvalue.h"
#include "values/uvalueproxy.h"
#include "values/valueflags.h"
#include "ui/views/uframe.h"
#include "ui/views/uoffsetview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

DEFINE_FCLASS (MeterLabelView, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (CAudioMeterBreakPointDisplay, &CBreakPointSetDisplay::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (CAudioMeterBreakPointSetCoordinator, &CColorBreakPointSetCoordinator::metaClass, 1);
DEFINE_FCLASS (PLookAudioMeterPreference, &GPreference::metaClass, 1);

namespace {

// The order is the index that meterTypeOfIndex turns into a meter type, so a name moved here would
// select another scale. The list is handed over without a count, and the null closes it.
constexpr const char16* kMeterTypeNames[PLookAudioMeterPreference::kNumMeterTypes + 1] = {
    u"Digital Scale", u"DIN Scale",  u"EBU Scale",  u"British Scale",         u"Nordic Scale",
    u"K-20 Scale",    u"K-14 Scale", u"K-12 Scale", u"Channel/Plug-in Scale", nullptr};

// The skin bitmaps the page paints, each with the overlay drawn over it.
constexpr const char8* kMeterBitmaps[][2] = {{"bmAudioMeterHuge", "bmAudioMeterHugeOverlay"},
                                             {"bmAudioMeterLarge", "bmAudioMeterLargeOverlay"},
                                             {"bmAudioMeterMedium", "bmAudioMeterMediumOverlay"},
                                             {"bmAudioMeterSmall", "bmAudioMeterSmallOverlay"},
                                             {"bmAudioMeterMicro", nullptr}};

UIDescription* meterPrefsSkin ()
{
	return UIWizard::current ().getDescription ();
}

// Null without a skin or for a null name; bmAudioMeterMicro, which has no overlay, relies on the
// second.
UBitmap* meterPrefsBitmap (const char8* name)
{
	UIDescription* skin = meterPrefsSkin ();
	return skin && name ? skin->getBitmap (name) : nullptr;
}

/** The row of a normalised position in a view h rows high. */
int32 meterLabelRow (double position, int32 h)
{
	// Position 1 is the top row and 0 is row h. With h = 200, 0.75 gives 50; adding 0.5 before the
	// floor rounds to the nearest row.
	return int32 (std::floor ((1.0 - position) * h + 0.5));
}

// Null for a null object or one of another class. The first cast is unchecked, so the argument
// must really be an FObject.
CBreakPointSet* meterPrefsSetOf (CmObject* object)
{
	return object ? FCast<CBreakPointSet> (static_cast<FObject*> (object)) : nullptr;
}

URect meterPrefsMoved (const URect& rect, int32 dx, int32 dy)
{
	URect moved (rect);
	moved.moveTo (Point (rect.left + dx, rect.top + dy));
	return moved;
}

void meterPrefsLine (UDrawPort& port, int32 x0, int32 x1, int32 y)
{
	port.moveTo (UPoint (x0, y));
	port.lineTo (UPoint (x1, y));
}

} // namespace

//------------------------------------------------------------------------
// MeterLabelView
//------------------------------------------------------------------------
void MeterLabelView::draw (const URect& area)
{
	// The scale runs over the view's height less a margin above and below,
	// so the labels at its ends show whole. Each label is centred in a
	// column left of a short tick that points at the meter on the right;
	// the shaded zones lie under the ticks.
	UDrawPort port (this);
	const int32 w = getClientRect ().getWidth ();
	const int32 h = std::max (getClientRect ().getHeight () - 2 * kEndMargin, int32 (1));
	const int32 tickLeft = w - kTickWidth;
	auto row = [h] (double position) { return kEndMargin + meterLabelRow (position, h); };
	for (int32 i = 0, n = meterGetZoneCount (meterType); i < n; i++)
	{
		double from = 0, to = 0;
		int32 kind = 0;
		// Only zones with bit 0x400 in kind are filled. A higher position has a smaller row, which
		// is why "to" gives the top edge and "from" the bottom.
		if (meterGetZone (from, to, kind, meterType, i) == 0 && (kind & 0x400))
		{
			port.setBrush (UBrush (UColor (14)));
			port.drawRect (URect (tickLeft, row (to), w - 2, row (from)));
		}
	}
	// The labels and their ticks take the skin's "meterScaleLabel" colour
	// (black where the skin names none), so a dark skin keeps them legible.
	const USkinColor plain ("meterScaleLabel", 0);
	UScheme* scheme = UScheme::getDefault ();
	if (scheme)
	{
		UFont font (scheme->getFont (5));
		font.setColor (plain);
		port.setFont (font);
	}
	for (int32 i = 0, n = meterGetScaleMarkCount (meterType); i < n; i++)
	{
		double level = 0;
		uint8 emphasis = 0;
		const char8* label = meterGetScaleMark (level, emphasis, meterType, i);
		if (!label)
			continue;
		const String text (label);
		const UColor color (emphasis ? UColor (12) : UColor (plain));
		port.setPen (UPen (color));
		port.setBrush (UBrush (color));
		const int32 y = row (level);
		// A label of one space marks a line without a number: its tick starts halfway across the
		// tick column, so it is drawn shorter than a labelled one.
		if (std::strcmp (label, " ") != 0)
		{
			// The text box reaches kEndMargin above and below the tick's row, matching the margin
			// kept free at both ends. At position 1 the row is kEndMargin and the box starts at 0.
			port.drawString (text.text16 (), URect (0, y - kEndMargin, tickLeft - 2, y + kEndMargin), 0, 0);
			meterPrefsLine (port, tickLeft, w - 2, y);
		}
		else
			meterPrefsLine (port, tickLeft + kTickWidth / 2, w - 2, y);
	}
}

//------------------------------------------------------------------------
// CAudioMeterBreakPointDisplay
//------------------------------------------------------------------------
CAudioMeterBreakPointDisplay::CAudioMeterBreakPointDisplay (const URect& frame, CBreakPointSetCoordinator* coordinator)
    : CBreakPointSetDisplay (frame, coordinator), overlay (meterPrefsBitmap (kOverlay))
{
	// The bitmap comes from the skin, so the view takes a reference of its own here and gives it
	// back in the destructor.
	if (overlay)
		overlay->addRef ();
}

CAudioMeterBreakPointDisplay::~CAudioMeterBreakPointDisplay ()
{
	if (overlay)
		overlay->release ();
}

void CAudioMeterBreakPointDisplay::draw (const URect& area)
{
	CBreakPointSetDisplay::draw (area);
	if (overlay)
	{
		UDrawPort port (this);
		port.drawBitmap (overlay, UPoint (0, 0), 0);
	}
}

//------------------------------------------------------------------------
// CAudioMeterBreakPointSetCoordinator
//------------------------------------------------------------------------
CAudioMeterBreakPointSetCoordinator::CAudioMeterBreakPointSetCoordinator (CBreakPointSet* set, UColorValue* colorValue,
                                                                          CmContainer* sets, UValueProxy* levelProxy,
                                                                          UValueProxy* positionProxy)
    : CColorBreakPointSetCoordinator (set, colorValue, sets), levelProxy (levelProxy), positionProxy (positionProxy)
{
	// Either proxy may be null: paintMeterBitmap makes a coordinator without them. The reference
	// taken here keeps them after createView's own pointers have gone.
	for (UValueProxy* proxy : {levelProxy, positionProxy})
		if (proxy)
			proxy->addRef ();
}

CAudioMeterBreakPointSetCoordinator::~CAudioMeterBreakPointSetCoordinator ()
{
	for (UValueProxy* proxy : {levelProxy, positionProxy})
		if (proxy)
		{
			// Cuts the link to the point's value before letting go, since the proxy may live on
			// where something else still holds it.
			proxy->setSource (static_cast<UValue*> (nullptr));
			proxy->release ();
		}
}

// The Add and Remove buttons arrive here as value changes told apart by tag. The colour value is
// left out, so its tag is not read as a button's, and the base class hears every message
// afterwards, the buttons' included.
void CAudioMeterBreakPointSetCoordinator::updateFrom (CmObject* sender, int32 message)
{
	if (auto* value = FCast<UValue> (static_cast<FObject*> (sender)); value && value != colorValue)
	{
		if (value->getTag () == kAddTag)
			postCreate (0);
		else if (value->getTag () == kRemoveTag)
			postRemove (focusedPoint ());
	}
	CColorBreakPointSetCoordinator::updateFrom (sender, message);
}

void CAudioMeterBreakPointSetCoordinator::resetDefaults ()
{
	if (!set)
		return;
	fillDefaultBreakPoints (set, set->getMode ());
	sortSet ();
}

void CAudioMeterBreakPointSetCoordinator::pointSelected (CBreakPoint* point)
{
	CColorBreakPointSetCoordinator::pointSelected (point);
	auto* dual = FCast<CDualColorBreakPoint> (point);
	if (!dual)
		return;
	// Clones share their values: the point being edited is the one that
	// hears the level typed into the field.
	dual->takeValues ();
	// The position value follows the point as its handle is drawn; the
	// field takes the place at once.
	if (UFloatValue* place = dual->getLevelValue ())
		place->setFloat (dual->getPosition ());
	// The names cross here: the text field's proxy takes the point's scale value, while the proxy
	// that places the field takes its level value, the one just set from getPosition. A point of
	// another class has returned above, leaving both proxies as they were.
	if (levelProxy)
		levelProxy->setSource (static_cast<UValue*> (dual->getScaleValue ()));
	if (positionProxy)
		positionProxy->setSource (static_cast<UValue*> (dual->getLevelValue ()));
}

void CAudioMeterBreakPointSetCoordinator::changed (bool resort)
{
	CColorBreakPointSetCoordinator::changed (resort);
	// With no dual point in focus, the proxies may still lead to the values of the point selected
	// before, and the field would go on editing it. They are emptied below; one that has no source
	// is left alone.
	if (FCast<CDualColorBreakPoint> (focusedPoint ()))
		return;
	for (UValueProxy* proxy : {levelProxy, positionProxy})
		if (proxy && proxy->getSourceValue ())
			proxy->setSource (static_cast<UValue*> (nullptr));
}

//------------------------------------------------------------------------
// PLookAudioMeterPreference
//------------------------------------------------------------------------
int32 PLookAudioMeterPreference::meterTypeOfIndex (int32 index)
{
	if (index < 0 || index >= kNumMeterTypes)
		return -1;
	// The channel scale, last in the list, has type 1001; the others use their index, so 3 stays
	// 3.
	return index == kNumMeterTypes - 1 ? 1001 : index;
}

PLookAudioMeterPreference::PLookAudioMeterPreference ()
    : GPreference (getTranslatedLiteral ("Meters")), referenceSet (new CBreakPointSet), pageList (new CmArray),
      editList (new CmArray)
{
	// pageList shares its sets, as apply puts editList's own sets into it, while editList owns the
	// clones made for the page.
	pageList->ownership = CmContainer::kShares;
	editList->ownership = CmContainer::kOwns;
	newMeterTypeValue ();
}

PLookAudioMeterPreference::PLookAudioMeterPreference (const PLookAudioMeterPreference& other)
    : GPreference (other), currentSet (other.currentSet), referenceSet (other.referenceSet),
      meterTypeValue (other.meterTypeValue), coordinator (other.coordinator), labelView (other.labelView),
      pageList (other.pageList), editList (other.editList)
{
	// A copy points at the same sets, value, coordinator and label view, so each gets one more
	// reference to balance the releases in the destructor.
	for (FObject* shared : std::initializer_list<FObject*> {currentSet, referenceSet, meterTypeValue, coordinator,
	                                                       labelView, pageList, editList})
		if (shared)
			shared->addRef ();
}

PLookAudioMeterPreference::~PLookAudioMeterPreference ()
{
	dropView ();
	if (meterTypeValue)
	{
		meterTypeValue->removeDependent (this);
		meterTypeValue->release ();
	}
	for (FObject* held : std::initializer_list<FObject*> {currentSet, referenceSet, pageList, editList})
		if (held)
			held->release ();
}

// Replaces the type value. The old one is unhooked before its release, so it can no longer notify
// this page, and the new one starts with this page as its dependent.
void PLookAudioMeterPreference::newMeterTypeValue ()
{
	if (meterTypeValue)
	{
		meterTypeValue->removeDependent (this);
		meterTypeValue->release ();
	}
	meterTypeValue = new UStringListValue (kMeterTypeNames);
	meterTypeValue->addDependent (this);
}

void PLookAudioMeterPreference::setCurrentSet (CBreakPointSet* set)
{
	// The new set is referenced before the old one is released, so passing the set already held
	// doesn't destroy it. Null just empties the member.
	if (set)
		set->addRef ();
	if (currentSet)
		currentSet->release ();
	currentSet = set;
}

// Gives up only the page's own references; the slider control has one on the coordinator too. Both
// pointers become null, which is what updateFrom and resetToDefault test to see whether a view is
// there.
void PLookAudioMeterPreference::dropView ()
{
	if (coordinator)
	{
		coordinator->release ();
		coordinator = nullptr;
	}
	if (labelView)
	{
		labelView->release ();
		labelView = nullptr;
	}
}

void PLookAudioMeterPreference::releaseView ()
{
	dropView ();
}

UView* PLookAudioMeterPreference::createView (const URect& frame)
{
	UBitmap* huge = meterPrefsBitmap (kHugeMeter);
	if (!huge)
		return nullptr;
	const int32 W = huge->getWidth ();
	const int32 H = huge->getHeight ();
	// The page edits clones made here, and the first becomes currentSet. pageList must still hold
	// its sets after editList is emptied, as apply may have put the very same sets in both.
	if (pageList->size () > 0)
	{
		editList->removeAll ();
		for (int32 i = 0, n = pageList->size (); i < n; i++)
			if (CBreakPointSet* set = meterPrefsSetOf (pageList->at (i)))
				editList->add (set->clone ());
		setCurrentSet (meterPrefsSetOf (editList->at (0)));
	}
	dropView ();
	auto colorValue = IPtr<UColorValue>::adopt (new UColorValue);
	auto levelProxy = IPtr<UValueProxy>::adopt (new UValueProxy);
	auto positionProxy = IPtr<UValueProxy>::adopt (new UValueProxy);
	coordinator = new CAudioMeterBreakPointSetCoordinator (currentSet, colorValue.get (), editList, levelProxy.get (),
	                                                       positionProxy.get ());
	// The slider column takes over a reference of its own; the page keeps
	// one while the view lives.
	coordinator->addRef ();
	auto* sliders = new CBreakPointSetControl (URect (), coordinator);

	UScheme* scheme = UScheme::getDialog () ? UScheme::getDialog () : UScheme::getDefault ();
	const int32 m = scheme ? scheme->getSize (0) : 8;
	// With m = 8, p1 starts at (2, 24), the preview p2 sits 66 further right at 68, and p3 begins
	// 29 past p2's right edge. No view is placed on p1 itself; it gives the labels their top and
	// bottom.
	const URect p1 (42 - 5 * m, 40 - 2 * m, 42 - 5 * m + W, 40 - 2 * m + H);
	const URect p2 = meterPrefsMoved (p1, 8 * m + 2, 0);
	const URect p3 = meterPrefsMoved (p2, p2.right + 4 * m - 3 - p2.left, 0);

	auto* page = new UView (frame);
	page->addView (new UFrame (URect (m, m, m + 221, m + 341), UFrame::kGroupFrame, nullptr));
	if (UBitmap* picture = meterPrefsBitmap ("bmMeterPrefs"))
		page->addView (new UImageView (
		    URect (47, 2 * m + 2, 47 + picture->getWidth (), 2 * m + 2 + picture->getHeight ()), picture));
	// The labels fill the box left of the preview, reaching above and below
	// the meter by the margin their end labels need.
	auto* labels = new MeterLabelView (URect (m + 2, p1.top - MeterLabelView::kEndMargin, p2.left,
	                                          p1.bottom + MeterLabelView::kEndMargin),
	                                   0, 0);
	labelView = labels;
	labelView->addRef ();
	page->addView (labels);
	page->addView (new CAudioMeterBreakPointDisplay (p2, coordinator));
	// Wide enough for the longest reading on a tag ("-20.0", "-60.0").
	const URect slidersRect (p3.left, p3.top - 10, p3.left + 70, p3.bottom + 11);
	sliders->setFrame (slidersRect, false);
	page->addView (sliders);
	// The level field rides beside the sliders at the selected point's
	// position (the proxy's source); without a selected point it rests at
	// the top and edits nothing.
	auto* holder = new UOffsetView (meterPrefsMoved (slidersRect, 33, 0), nullptr, positionProxy.get (), 0);
	holder->addView (new UTextEdit (URect (0, 0, 30, 20), 0x2A00, levelProxy.get (), nullptr));
	page->addView (holder);
	const URect addRect (p3.left - 144, p3.bottom + 5 * m - 3, p3.left - 7, p3.bottom + 5 * m + 17);
	const URect removeRect = meterPrefsMoved (addRect, 0, 26);
	const struct
	{
		URect rect;
		const char8* title;
		int32 tag;
	} buttons[] = {{addRect, "Add", CAudioMeterBreakPointSetCoordinator::kAddTag},
	               {removeRect, "Remove", CAudioMeterBreakPointSetCoordinator::kRemoveTag}};
	for (const auto& button : buttons)
	{
		// A button only signals through its value: target and tag route the change to the
		// coordinator's updateFrom, which adds or removes a point.
		auto value = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
		value->setTarget (coordinator, button.tag, false);
		const String title (getTranslatedLiteral (button.title));
		UControl* control = scheme ? scheme->createControl (0, button.rect, 0, value.get (), title.text16 ()) : nullptr;
		if (!control)
			control = new UTextButton (button.rect, value.get (), title.text16 (), 0);
		page->addView (control);
	}
	// The meter type: a new value for every page, at "Digital Scale", in
	// its option menu below the buttons.
	newMeterTypeValue ();
	// As wide as the buttons, so the longest type's name fits; no title of
	// its own (a title would be shown beside it).
	page->addView (
	    new UOptionMenu (URect (addRect.left, addRect.top + 52, addRect.right, addRect.top + 72), 1, meterTypeValue, nullptr));
	// The colour of the selected point: its cell, the hue and saturation
	// circle and the luminance strip, all on the coordinator's colour value.
	const UPoint centre ((p3.left + p3.right) / 2, (p3.top + p3.bottom) / 2);
	page->addView (new UColorCell (URect (centre.x - 60 + 24 * m, centre.y - 15 + 26 * m, centre.x + 60 + 24 * m,
	                                      centre.y + 15 + 26 * m),
	                               colorValue.get (), UColorCell::kOutline, 0));
	const URect circle (centre.x - 67 + m + 134 + m, centre.y - 25 + 4 * m, centre.x - 67 + m + 134 + m + 130,
	                    centre.y - 25 + 4 * m + 134);
	page->addView (new UColorHueSatControl (circle, colorValue.get (), meterPrefsBitmap ("bmColorCircle"),
	                                        meterPrefsBitmap ("bmColorHueCursor")));
	page->addView (new UColorLumControl (URect (circle.left + 130 + m, circle.top, circle.left + 130 + m + 180, circle.bottom),
	                                     colorValue.get (), meterPrefsBitmap ("bmColorLumCursor")));
	page->sizeToFit (m, 3 * m);
	return page;
}

// Reacts only to the type value of the current page. The coordinator is told the chosen type
// first, then the labels are redrawn for it; both are null while no view is open.
void PLookAudioMeterPreference::updateFrom (CmObject* sender, int32 message)
{
	if (message != UValueFlags::kValueChanged || !sender || sender != meterTypeValue)
		return;
	const int32 type = meterTypeOfIndex (meterTypeValue->getValue ());
	if (type < 0)
		return;
	if (coordinator)
		coordinator->selectMeterType (type);
	if (labelView)
	{
		labelView->setMeterType (type);
		labelView->invalidate ();
	}
}

void PLookAudioMeterPreference::resetToDefault ()
{
	if (coordinator)
		coordinator->resetSet ();
}

// The order matters: referenceSet takes the edited set first, because the bitmaps and the fore
// colour are made from it. pageList is filled next, and the definition takes pageList before the
// change is posted, so listeners find the new sets. An empty currentSet or editList leaves the
// older data standing.
void PLookAudioMeterPreference::apply ()
{
	if (currentSet && currentSet->size () > 0)
		referenceSet->copyFrom (*currentSet);
	paintMeterBitmaps ();
	updateMeterForeColor ();
	if (editList->size () > 0)
	{
		pageList->removeAll ();
		for (int32 i = 0, n = editList->size (); i < n; i++)
			pageList->add (editList->at (i));
	}
	if (MeterBitmapProvider* provider = MeterBitmapProvider::instance ())
	{
		provider->getDefinition ().assign (*pageList);
		provider->postPreferencesChanged ();
	}
}

// Writes what the definition holds, which edits on the page reach only through apply; without a
// provider nothing is written.
void PLookAudioMeterPreference::save ()
{
	if (MeterBitmapProvider* provider = MeterBitmapProvider::instance ())
		provider->getDefinition ().save ();
}

void PLookAudioMeterPreference::load ()
{
	// Loading again replaces what an earlier load shared.
	pageList->removeAll ();
	if (MeterBitmapProvider* provider = MeterBitmapProvider::instance ())
		provider->getDefinition ().copyInto (pageList);
	// The bitmaps show the first loaded set; when there is none, referenceSet keeps its content
	// and is painted as it is.
	if (CBreakPointSet* first = meterPrefsSetOf (pageList->at (0)))
		referenceSet->copyFrom (*first);
	paintMeterBitmaps ();
	updateMeterForeColor ();
}

bool PLookAudioMeterPreference::storeAttributes (FAttributes& attributes)
{
	if (!currentSet || currentSet->size () == 0)
		return false;
	return currentSet->storeAttributes (attributes);
}

bool PLookAudioMeterPreference::loadAttributes (FAttributes& attributes)
{
	if (currentSet)
		currentSet->loadAttributes (attributes);
	paintMeterBitmaps ();
	updateMeterForeColor ();
	return true;
}

void PLookAudioMeterPreference::paintMeterBitmaps ()
{
	for (const auto& entry : kMeterBitmaps)
		paintMeterBitmap (entry[0], entry[1]);
}

void PLookAudioMeterPreference::paintMeterBitmap (const char8* name, const char8* overlayName)
{
	UBitmap* bitmap = meterPrefsBitmap (name);
	if (!bitmap || !bitmap->isValid ())
		return;
	{
		UOffscreen device (bitmap);
		const URect whole (0, 0, bitmap->getWidth (), bitmap->getHeight ());
		// A coordinator of its own paints the set, as the page's preview
		// does; it lets go of the reference set when it goes.
		auto painter = IPtr<CAudioMeterBreakPointSetCoordinator>::adopt (
		    new CAudioMeterBreakPointSetCoordinator (referenceSet, nullptr, nullptr, nullptr, nullptr));
		painter->drawSet (device, whole);
		if (UBitmap* overlay = meterPrefsBitmap (overlayName))
			device.drawBitmap (overlay, UPoint (0, 0), 0);
	}
}

void PLookAudioMeterPreference::updateMeterForeColor ()
{
	// Fills color only when there is a point of the colour class, so an empty set or a point of
	// another class leaves it as it was and returns false.
	auto colorOf = [this] (int32 index, UColor& color) {
		auto* point = referenceSet->size () > 0 ? FCast<CColorBreakPoint> (referenceSet->pointAt (index)) : nullptr;
		if (point)
			color = point->getColor ();
		return point != nullptr;
	};
	UColor color;
	// Tries the last point, then the first, then UColor (19), moving on when a point is missing or
	// its brightness is under 0.1. A last point of brightness 0.05 with a first one of 0.6 gives
	// the first one's colour.
	bool found = colorOf (referenceSet->size () - 1, color);
	if (!found || color.getBrightness () < 0.1f)
		found = colorOf (0, color);
	if (!found || color.getBrightness () < 0.1f)
		color = UColor (19);
	vuMeterForeColor () = color;
}

//------------------------------------------------------------------------
// Registration
//------------------------------------------------------------------------
bool registerMeterPreferences ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return true;
	auto page = adoptPtr (new PLookAudioMeterPreference);
	manager->addPreference (page.get (), {String (getTranslatedLiteral ("Appearance"))});
	FDefaultPool::instance ().removeGroup ("AudioMeterAppearance", 0);
	FDefaultPool::instance ().removeGroup ("AudioMeterAppearance5", 0);
	MeterBitmapProvider* provider = MeterBitmapProvider::instance ();
	if (!provider)
		return true;
	MeterDefinition& definition = provider->getDefinition ();
	// A definition that loads is taken as it is; only when load returns false are the default sets
	// made.
	if (definition.load ())
		return true;
	// A set an edition installed before (the live edition's channel scale)
	// stands in for that type's defaults; it keeps its place at the end.
	CmArray installed;
	installed.ownership = CmContainer::kOwns;
	// Has to come before the defaults are made, or they would be copied along.
	definition.copyInto (&installed);
	for (int32 type : {0, 1, 2, 3, 4, 5, 6, 7, 1001})
		definition.createSet (type);
	// The list owns its sets and goes away at the return, so the definition gets clones.
	for (int32 i = 0, n = installed.size (); i < n; i++)
		if (auto* set = FCast<CBreakPointSet> (static_cast<FObject*> (installed.at (i))))
			definition.addSet (set->clone ());
	return true;
}

namespace {

OneTimeProcedure meterPreferencesHook (true, [] { return registerMeterPreferences (); }, "MeterPrefs", 75);

} // namespace
