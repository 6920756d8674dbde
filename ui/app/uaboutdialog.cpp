/*
 * Builds and runs a window that is either a picture or a title with a status line, as splash
 * screen or about box. The constructor fills it, sizes it to the content and then places it;
 * setImage repeats the last two steps when the picture's size changes. Status texts go through
 * setStatusText to an AboutLabel, which refits itself before the window redraws once. The splash
 * flag, set at construction, decides how show opens the window and how it treats clicks and keys.
 */
#include "ui/app/uaboutdialog.h"

#include "ui/app/uapplication.h"
#include "ui/controls/uimageview.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"

DEFINE_ABSTRACT_FCLASS (UAboutDialog, &UModalDialog::metaClass, 0);

namespace
{

/** A line of text with label flags (1 left, 2 right, 0x10 top, 0x20 bottom
 * as the text flags). */
class AboutLabel : public UView
{
public:
	AboutLabel (const URect& frame, const char16* text, int32 flags) : UView (frame, text), flags (flags) {}
	void setFont (const UFont& newFont) { font = newFont; }
	/** A label fitted to its text is fitted again to the new one. */
	void setText (const char16* text)
	{
		// Invalidated before and after the change: the frame may shrink, and the old area has to
		// be repainted too.
		invalidate ();
		setName (text);
		// Labels never fitted, such as the constructor's title and status line, keep their frame
		// whatever the text.
		if (fitted)
			fitToText ();
		invalidate ();
	}
	/** Fits the height to the font and the width to the text. */
	void fitToText ()
	{
		fitted = true;
		URect bounds;
		font.getStringBounds (getName ().text16 (), bounds);
		URect f = getFrame ();
		// The top left corner stays. A text measuring 120 x 15 at (8, 270) gets the frame (8, 270,
		// 128, 285).
		setFrame (URect (f.left, f.top, f.left + bounds.getWidth (), f.top + bounds.getHeight ()), false);
	}
	void draw (const URect& area) override
	{
		UDrawPort port (this);
		port.setFont (font);
		const URect& c = getClientRect ();
		port.drawString (getName ().text16 (), URect (0, 0, c.getWidth (), c.getHeight ()), flags, 0);
	}

private:
	UFont font;
	int32 flags;
	bool fitted = false;
};

} // namespace

// Starts with an empty frame, as the size is known only once the content is chosen. Unframed, the
// style is the same for splash and about box.
UAboutDialog::UAboutDialog (bool splash, IController* controller, UBitmap* bitmap, bool framed)
: UModalDialog (URect (), framed ? (splash ? kSplashStyle : kAboutStyle) : kFramelessStyle, nullptr, ExactStyle ()),
  splash (splash)
{
	setController (controller);
	URect content;
	if (bitmap)
	{
		content = URect (0, 0, bitmap->getWidth (), bitmap->getHeight ());
		auto* picture = new UImageView (content, bitmap);
		picture->setName (u"picture");
		addView (picture);
		// The picture's own transparency shows.
		UColor clear;
		if (UBrush* background = getBackground ())
			clear = background->getColor ();
		clear.alpha = 0;
		setBackground (UBrush (clear));
	}
	else
	{
		content = URect (0, 0, 400, 200);
		// Takes both bits out of the chosen style: kAboutStyle, 0x800280, becomes 0x800000.
		setStyle (0x200 | 0x80, false);
		UApplication* application = UApplication::getCurrent ();
		addView (new AboutLabel (content, application ? application->getTitle () : u"", 0));
		// In the 400 x 200 area this is (10, 150, 400, 190); flags 33 are 1 + 0x20, left and
		// bottom.
		auto* status = new AboutLabel (URect (content.left + 10, content.bottom - 50, content.right, content.bottom - 10),
		                               u"", 33);
		addView (status);
		setStatusLabel (status);
	}
	// Sized first, because placing centres the current frame.
	setSize (UPoint (content.getWidth (), content.getHeight ()));
	placeOnScreen ();
}

// With one monitor the main work area counts, with several the rectangle of monitor 0. Without a
// desktop or that rectangle, center decides.
void UAboutDialog::placeOnScreen ()
{
	UDesktop* desktop = UDesktop::instance ();
	Rect screen;
	if (desktop && (desktop->countMonitors () == 1 || desktop->getMonitorRect (0, false, screen)))
	{
		if (desktop->countMonitors () == 1)
			screen = desktop->getMainWorkArea ();
		URect placed = getFrame ();
		placed.centerIn (screen);
		setPosition (UPoint (placed.left, placed.top));
		return;
	}
	center ();
}

void UAboutDialog::setStatusText (const char16* text)
{
	// The cast is unchecked, so the status view must be an AboutLabel: the constructor's own or
	// one made by addLabel.
	auto* label = static_cast<AboutLabel*> (statusLabel);
	if (!label)
		return;
	invalidate ();
	// The label invalidates twice; collecting joins that into one drawing. The former state is
	// restored, so a caller already collecting goes on doing so.
	bool was = isCollectingUpdates ();
	collectUpdates (true);
	label->setText (text);
	collectUpdates (was);
	redraw ();
}

UView* UAboutDialog::addLabel (const URect& rect, const char16* text, const UFont& font, int32 flags)
{
	auto* label = new AboutLabel (rect, text, flags);
	label->setFont (font);
	// Needs the font set first, as the text is measured in it. Only the rectangle's top left
	// corner survives the fitting.
	label->fitToText ();
	addView (label);
	return label;
}

UView* UAboutDialog::addLabelInset (const char16* text, const UFont& font, int32 flags, int32 dx, int32 dy)
{
	URect rect = getClientRect ();
	// Moved to the origin, where the window's views are placed from. In a 400 x 200 client area,
	// flags 0x11 with dx 8 and dy 6 put the label at (8, 6).
	rect = URect (0, 0, rect.getWidth (), rect.getHeight ());
	if (flags & 1)
		rect.left += dx;
	if (flags & 2)
		rect.right -= dx;
	if (flags & 0x10)
		rect.top += dy;
	if (flags & 0x20)
		rect.bottom -= dy;
	return addLabel (rect, text, font, flags);
}

bool UAboutDialog::setImage (UBitmap* bitmap)
{
	UImageView* picture = nullptr;
	for (int32 i = 0; i < countChildren () && !picture; i++)
		picture = FCast<UImageView> (static_cast<FObject*> (getChildAt (i)));
	if (!picture)
		return false;
	UBitmap* old = picture->getBitmap ();
	// Compared before the old view is released, which may take its bitmap with it.
	bool resized = !old || !bitmap || old->getWidth () != bitmap->getWidth () || old->getHeight () != bitmap->getHeight ();
	URect frame = picture->getFrame ();
	removeView (picture);
	picture->release ();
	// An empty rectangle at the old corner lets the image view take the new bitmap's size.
	auto* replacement = new UImageView (URect (frame.left, frame.top, frame.left, frame.top), bitmap);
	replacement->setName (u"picture");
	addView (replacement);
	if (resized && bitmap)
	{
		setSize (UPoint (bitmap->getWidth (), bitmap->getHeight ()));
		placeOnScreen ();
	}
	return true;
}

void UAboutDialog::show ()
{
	if (splash)
	{
		setStyle (kSplashShown, true);
		open ();
		redraw ();
		return;
	}
	// Closing gives up the creation reference, so this one keeps the dialog alive until runModal
	// has returned.
	auto keep = IPtr<UAboutDialog>::share (this);
	runModal ();
}

bool UAboutDialog::onMouseDown (const UPoint& where)
{
	if (UWindow::onMouseDown (where))
		return true;
	if (splash)
		return false;
	// Posted rather than closed here, so the window does not go away inside its own mouse handler.
	postClose (this);
	return true;
}

bool UAboutDialog::onKeyDown (const UKeyCode& key)
{
	return splash ? UWindow::onKeyDown (key) : UModalDialog::onKeyDown (key);
}
