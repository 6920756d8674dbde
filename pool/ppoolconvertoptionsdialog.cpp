#include "pool/ppoolconvertoptionsdialog.h"

#include "components/applicationservices.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/graphics/uscheme.h"
#include "ui/values/ustringvalue.h"
#include "ui/values/uvalue.h"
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
constexpr int32 kConvertLabelWidth = 110;
/** Close on Return besides the dialog's bits. */
constexpr uint32 kConvertDialogStyle = 0x820F0;

/** One menu: its label, its entries and the option value of each entry
 * (entry 0 keeps the clip's own, or stands for "New Files"). */
struct ConvertMenu
{
	const char8* label;
	std::vector<const char8*> entries;
	std::vector<double> values;
};

const ConvertMenu& convertMenu (int32 which)
{
	static const ConvertMenu menus[] = {
	    {"Sample Rate",
	     {"As Source", "44.100 kHz", "48.000 kHz", "88.200 kHz", "96.000 kHz", "176.400 kHz", "192.000 kHz"},
	     {-1, 44100, 48000, 88200, 96000, 176400, 192000}},
	    {"Sample Width", {"As Source", "16 Bit", "24 Bit", "32 Bit"}, {-1, 16, 24, 32}},
	    {"Channels", {"As Source", "Mono", "Stereo"}, {-1, 1, 2}},
	    {"Options",
	     {"New Files", "Replace Files", "New + Replace in Pool"},
	     {PPool::kNewFiles, PPool::kReplaceFiles, PPool::kNewAndReplaceInPool}},
	};
	return menus[std::clamp (which, 0, int32 (PPoolConvertOptionsDialog::kChoiceCount) - 1)];
}

/** The entry of a stored value; 0 (keep) for one the menu does not hold. */
int32 convertEntryOf (const ConvertMenu& menu, double value)
{
	for (size_t i = 0; i < menu.values.size (); i++)
		if (std::fabs (menu.values[i] - value) < 0.5)
			return int32 (i);
	return 0;
}

} // namespace

PPoolConvertOptionsDialog::PPoolConvertOptionsDialog (const PPool::ConvertOptions& options)
: UModalDialog (URect (0, 0, 400, 300), kConvertDialogStyle, convertTr ("Convert Options")), fileFormat (options.fileFormat)
{
	UScheme* scheme = getScheme ();
	auto metric = [&] (int32 index, int32 fallback) {
		const int32 value = scheme ? scheme->getSize (index) : 0;
		return value > 0 ? value : fallback;
	};
	const int32 m = metric (0, 8);
	const int32 rowHeight = metric (3, 20);
	const int32 width = 4 * m + 300;
	const int32 rowStep = rowHeight + m;
	const int32 frameHeight = kChoiceCount * rowStep + 2 * m;
	setFrame (URect (0, 0, width, frameHeight + 2 * m), false);

	auto* frame = new UFrame (URect (m, m, width - m, m + frameHeight), UFrame::kGroupFrame, nullptr);
	frame->setSizeMode (UView::kSizeModeMask);
	const int32 inner = frame->getClientRect ().getWidth ();
	const double stored[kChoiceCount] = {options.sampleRate, double (options.sampleWidth), double (options.channels),
	                                     double (options.replace)};
	for (int32 which = 0; which < kChoiceCount; which++)
	{
		const ConvertMenu& menu = convertMenu (which);
		choices[which] = adoptPtr (new UStringListValue);
		for (const char8* entry : menu.entries)
			choices[which]->appendString (convertTr (entry));
		choices[which]->setValue (convertEntryOf (menu, stored[which]));
		const int32 top = m + which * rowStep;
		// The label at the left, the menus lined up beside the labels to
		// the frame's edge.
		auto* label = new ULabel (URect (m, top, m + kConvertLabelWidth, top + rowHeight), convertTr (menu.label),
		                          ULabel::kAlignLeft, 0);
		label->setSizeMode (UView::kAttachLeft | UView::kAttachTop);
		frame->addView (label);
		auto* control = new UOptionMenu (URect (m + kConvertLabelWidth, top, inner - m, top + rowHeight), kConvertMenuStyle,
		                                 choices[which].get (), nullptr);
		control->setSizeMode (UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight);
		frame->addView (control);
	}
	addView (frame);
	buildStandardLayout (1, -1, "pool/convert options");
}

PPoolConvertOptionsDialog::~PPoolConvertOptionsDialog () = default;

UStringListValue* PPoolConvertOptionsDialog::getChoice (int32 which) const
{
	return which >= 0 && which < kChoiceCount ? choices[which].get () : nullptr;
}

PPool::ConvertOptions PPoolConvertOptionsDialog::getOptions () const
{
	auto chosen = [this] (int32 which) {
		const ConvertMenu& menu = convertMenu (which);
		const int32 entry = choices[which]->getValue ();
		return entry >= 0 && entry < int32 (menu.values.size ()) ? menu.values[size_t (entry)] : menu.values[0];
	};
	PPool::ConvertOptions options;
	options.sampleRate = chosen (kSampleRate);
	options.sampleWidth = int32 (chosen (kSampleWidth));
	options.channels = int32 (chosen (kChannels));
	options.replace = int32 (chosen (kReplaceOption));
	options.fileFormat = fileFormat;
	return options;
}

void PPoolConvertOptionsDialog::updateFrom (CmObject* sender, int32 message)
{
	if (!sender || !sender->isTypeOf ("UValue", true))
		return UModalDialog::updateFrom (sender, message);
	auto* value = static_cast<UValue*> (sender);
	// Only presses act, not the releases that follow them.
	if (value->getValue () <= 0)
		return;
	if (value->getTag () == 1)
	{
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
	options = dialog->getOptions ();
	return true;
}
