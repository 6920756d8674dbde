/*
 * Shows the conversion choices in a modal window and reads them back into PPool::ConvertOptions
 * after it closes. run builds the dialog from the caller's options, waits in runModal, and copies
 * getOptions out only if cancelled was cleared. The format selector holds four of the choices,
 * while replaceChoice holds the handling as an index into kReplaceValues. Button presses arrive in
 * updateFrom, which tells them apart by tag.
 */
#include "pool/ppoolconvertoptionsdialog.h"

#include "editors/clips/paudioformatselector.h"

#include "components/applicationservices.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/graphics/uscheme.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "ui/views/uframe.h"

#include <algorithm>
#include <cmath>

DEFINE_ABSTRACT_FCLASS (PPoolConvertOptionsDialog, &UModalDialog::metaClass, 0);

namespace
{

const char16* convertTr (const char8* literal)
{
	return getTranslatedLiteral (literal);
}

/** The menus: a border, no title of their own (a label stands left). */
constexpr uint32 kConvertMenuStyle = 0x1 | 0x2;
/** Close on Return besides the dialog's bits. */
constexpr uint32 kConvertDialogStyle = 0x820F0;

/** The handling of the results: entry i stands for the option value. */
constexpr const char8* kReplaceEntries[] = {"New Files", "Replace Files", "New + Replace in Pool"};
// Runs parallel to kReplaceEntries: the menu stores only the index, so both arrays need the same
// order. The constructor's loop and the check in getOptions use a literal 3 for their length.
constexpr int32 kReplaceValues[] = {PPool::kNewFiles, PPool::kReplaceFiles, PPool::kNewAndReplaceInPool};

/** The selector's menu of a choice; -1 for the handling. */
int32 selectorMenuOf (int32 which)
{
	switch (which)
	{
		case PPoolConvertOptionsDialog::kSampleRate: return PAudioFormatSelector::kSampleRateMenu;
		case PPoolConvertOptionsDialog::kSampleWidth: return PAudioFormatSelector::kSampleWidthMenu;
		case PPoolConvertOptionsDialog::kChannels: return PAudioFormatSelector::kChannelsMenu;
		case PPoolConvertOptionsDialog::kFileFormat: return PAudioFormatSelector::kFileFormatMenu;
		default: return -1;
	}
}

} // namespace

PPoolConvertOptionsDialog::PPoolConvertOptionsDialog (const PPool::ConvertOptions& options)
: UModalDialog (URect (0, 0, 400, 300), kConvertDialogStyle, convertTr ("Convert Options"))
{
	UScheme* scheme = getScheme ();
	auto metric = [&] (int32 index, int32 fallback) {
		// A missing scheme or a size of zero or less gives the fallback, so without a scheme m is
		// 8 and rowHeight 20.
		const int32 value = scheme ? scheme->getSize (index) : 0;
		return value > 0 ? value : fallback;
	};
	const int32 m = metric (0, 8);
	const int32 rowHeight = metric (3, 20);
	const int32 width = 4 * m + PAudioFormatSelector::kWidth;
	// Must be filled before the selector is built, which is handed the address of this member.
	PPool::collectConvertFileTypes (fileTypes);

	// In the group frame: the target format, then the handling of the
	// results below it, its label in the selector's label column.
	const int32 optionsTop = m + PAudioFormatSelector::kHeight + m;
	const int32 frameHeight = optionsTop + rowHeight + 2 * m;
	// Replaces the 400 by 300 size given to the base. With m = 8 the window is kWidth + 32 wide
	// and the group frame kWidth + 16, leaving 8 on each side of the selector.
	setFrame (URect (0, 0, width, frameHeight + 2 * m), false);
	auto* frame = new UFrame (URect (m, m, width - m, m + frameHeight), UFrame::kGroupFrame, nullptr);
	frame->setSizeMode (UView::kSizeModeMask);
	const int32 format = options.fileFormat >= 0 ? options.fileFormat : PAudioFormatSelector::kKeepFileFormat;
	selector = new PAudioFormatSelector (m, m, 0, options.channels, options.sampleWidth, options.sampleRate, &fileTypes,
	                                     format);
	selector->setSizeMode (UView::kAttachLeft | UView::kAttachTop);
	frame->addView (selector);

	replaceChoice = adoptPtr (new UStringListValue);
	int32 entry = 0;
	for (int32 i = 0; i < 3; i++)
	{
		replaceChoice->appendString (convertTr (kReplaceEntries[i]));
		if (kReplaceValues[i] == options.replace)
			entry = i;
	}
	replaceChoice->setValue (entry);
	auto* label = new ULabel (URect (m, optionsTop, m + 100, optionsTop + rowHeight), convertTr ("Options"),
	                          ULabel::kAlignLeft, 0);
	label->setSizeMode (UView::kAttachLeft | UView::kAttachTop);
	frame->addView (label);
	// Lined up with the selector's menus.
	auto* control = new UOptionMenu (URect (m + 100, optionsTop, m + PAudioFormatSelector::kWidth, optionsTop + rowHeight),
	                                 kConvertMenuStyle, replaceChoice.get (), nullptr);
	control->setSizeMode (UView::kAttachLeft | UView::kAttachTop);
	frame->addView (control);
	addView (frame);
	buildStandardLayout (1, -1, "pool/convert options");
}

PPoolConvertOptionsDialog::~PPoolConvertOptionsDialog () = default;

UStringListValue* PPoolConvertOptionsDialog::getChoice (int32 which) const
{
	if (which == kReplaceOption)
		return replaceChoice.get ();
	// An unknown choice maps to -1 and so yields null instead of reaching the selector.
	const int32 menu = selectorMenuOf (which);
	return menu >= 0 && selector ? selector->getMenuValue (menu) : nullptr;
}

PPool::ConvertOptions PPoolConvertOptionsDialog::getOptions () const
{
	PPool::ConvertOptions options;
	options.sampleRate = selector->getSampleRate ();
	options.sampleWidth = selector->getSampleWidth ();
	options.channels = selector->getChannels ();
	options.fileFormat = selector->getFileFormatIndex ();
	const int32 entry = replaceChoice->getValue ();
	// An index outside 0 to 2 falls back to entry 0, kNewFiles, so the array is not read out of
	// bounds.
	options.replace = kReplaceValues[entry >= 0 && entry < 3 ? entry : 0];
	return options;
}

void PPoolConvertOptionsDialog::updateFrom (CmObject* sender, int32 message)
{
	// The type test must come before the static_cast below. Other senders go to the base class;
	// messages from a UValue end here.
	if (!sender || !sender->isTypeOf ("UValue", true))
		return UModalDialog::updateFrom (sender, message);
	auto* value = static_cast<UValue*> (sender);
	// Only presses act, not the releases that follow them.
	if (value->getValue () <= 0)
		return;
	if (value->getTag () == 1)
	{
		// Cleared before closing because run reads it once runModal returns; the -1 branch leaves
		// it at its initial true.
		cancelled = false;
		doClose ();
	}
	else if (value->getTag () == -1)
		doClose ();
}

bool PPoolConvertOptionsDialog::run (PPool::ConvertOptions& options)
{
	auto dialog = adoptPtr (new PPoolConvertOptionsDialog (options));
	dialog->runModal ();
	if (dialog->isCancelled ())
		return false;
	// The caller's options stay untouched on cancel. The dialog pointer is still held here, so its
	// menus can be read after closing.
	options = dialog->getOptions ();
	return true;
}
