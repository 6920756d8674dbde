/*
 * Keeps a header's controls at row height and offers a track's notepad as a tooltip. In the align
 * view, children are passed on to the inner content view, and changes of size, row height or child
 * frame all end in layout, which places the content by contentFrameFor. In the tip view,
 * notepadPreview reads the text, getTooltip adds the fallback, and updateTooltip stores the result
 * on construction and on mouse enter.
 */
#include "editors/tracklist/ptrackhelperviews.h"

#include "editors/inspector/pnotepad.h"
#include "model/data/mevent.h"
#include "ui/graphics/utexture.h"
#include "ui/texteditor/utexteditor.h"
#include "ui/translation/utranslator.h"

#include <algorithm>

DEFINE_FCLASS (PTrackControlAlignView, &UView::metaClass, 1);
DEFINE_FCLASS (MEventNotepadTipView, &UView::metaClass, 1);

//--- PTrackControlAlignView ----------------------------------------------------------

PTrackControlAlignView::PTrackControlAlignView (const URect& frame, uint32 sizeMode) : UView (frame)
{
	content = new UView (URect (0, 0, frame.getWidth (), frame.getHeight ()));
	content->setSizeMode (0);
	// The skin's row height as it is now; a skin without one lets the
	// content fill the view.
	const USkinCoord row ("trackRowHeight", 0);
	rowHeight = row.get () > 0 ? row.get () : 0;
	setSizeMode (sizeMode);
	// The base version hangs the content directly under this view; the override would send any
	// other view into the content.
	UView::insertView (0, content);
	layout ();
}

PTrackControlAlignView::PTrackControlAlignView (const PTrackControlAlignView& other)
    : UView (other), rowHeight (other.rowHeight)
{
	// Each view has a content of its own: sharing one child would give it
	// two parents.
	content = new UView (URect (0, 0, getFrame ().getWidth (), getFrame ().getHeight ()));
	UView::insertView (0, content);
	layout ();
}

void PTrackControlAlignView::setRowHeight (int32 height)
{
	rowHeight = height > 0 ? height : 0;
	layout ();
}

URect PTrackControlAlignView::contentFrameFor (int32 width, int32 height, int32 rowHeight)
{
	// For a height of 10 and a row of 17 the top is (10 - 1 - 17) / 2 = -4, so the content reaches
	// from -4 to 13 and is cut at both edges.
	if (rowHeight > 0 && height < rowHeight)
	{
		// Rounds toward zero: the top is 0 or above the view.
		const int32 top = (height - 1 - rowHeight) / 2;
		return URect (0, top, width, top + rowHeight);
	}
	return URect (0, 0, width, height);
}

void PTrackControlAlignView::layout ()
{
	if (!content)
		return;
	const URect frame = contentFrameFor (getFrame ().getWidth (), getFrame ().getHeight (), rowHeight);
	// An unchanged frame isn't set again, so layout can be called after any change without
	// disturbing the content.
	if (frame.differs (content->getFrame ()))
		content->setFrame (frame, true);
}

bool PTrackControlAlignView::insertView (int32 index, UView* view)
{
	if (!content || view == content)
		return UView::insertView (index, view);
	// The index counts the content's children, and one beyond the end appends: 5 with two children
	// becomes 2.
	return content->insertView (std::min (index, content->countChildren ()), view);
}

bool PTrackControlAlignView::removeView (UView* view)
{
	// Falls back to the base for the content itself and for views the content doesn't hold.
	if (content && view != content && content->removeView (view))
		return true;
	return UView::removeView (view);
}

void PTrackControlAlignView::clientSizeChanged (const URect& oldClient)
{
	// Comes before the notification, so listeners find the content already in place.
	layout ();
	notifyChanged (kClientSizeChanged);
}

bool PTrackControlAlignView::setChildFrame (UView* child, const URect& newFrame, bool invalidate)
{
	if (!UView::setChildFrame (child, newFrame, invalidate))
		return false;
	// Puts the content back if the new frame was meant for it: its place follows from this view's
	// size and the row height alone.
	layout ();
	return true;
}

//--- MEventNotepadTipView ------------------------------------------------------------

MEventNotepadTipView::MEventNotepadTipView (const URect& frame, MEvent* event) : UView (frame), event (sharePtr (event))
{
	updateTooltip ();
}

MEventNotepadTipView::MEventNotepadTipView (const MEventNotepadTipView& other) : UView (other), event (other.event) {}

MEventNotepadTipView::~MEventNotepadTipView () = default;

bool MEventNotepadTipView::notepadPreview (MEvent* event, String& text)
{
	// A null event or a missing buffer gives false, which getTooltip turns into the "empty" text.
	UTextEditorBuffer* buffer = event ? getNotepadBuffer (event, false) : nullptr;
	return buffer && buffer->getPreview (text, kMaxChars);
}

void MEventNotepadTipView::getTooltip (String& text) const
{
	if (!notepadPreview (event.get (), text))
		text.assign (translateText16 (u"Notepad is empty"));
}

void MEventNotepadTipView::updateTooltip ()
{
	String text;
	getTooltip (text);
	setTooltip (text.text16 ());
}

bool MEventNotepadTipView::onMouseEnter (const UPoint&)
{
	updateTooltip ();
	return true;
}

bool MEventNotepadTipView::onMouseLeave (const UPoint&)
{
	// Clears only the stored text; getTooltip still reads the notepad when asked.
	setTooltip (u"");
	return true;
}
