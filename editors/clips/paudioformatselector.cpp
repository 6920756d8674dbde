/*
 * Fills a column of labelled option menus and translates between their entries and audio format
 * values. The constructor first settles the offered rates and file types, then builds one row for
 * each menu, then presets the entries. From then on the string list values hold the choices, and
 * the getters decode them afresh on each call. Entry 0 is "Keep"; in the rate and file format
 * menus entry n stands for item n - 1 of rates or types, so those lists must keep the order the
 * menus were built in.
 */
#include "editors/clips/paudioformatselector.h"

#include "audioformats/files/samplerates.h"
#include "components/applicationservices.h"
#include "storage/ffiletype.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uoptionmenu.h"
#include "values/ustringvalue.h"

#include <cmath>

DEFINE_ABSTRACT_FCLASS (PAudioFormatSelector, &UView::metaClass, 0);

namespace {

/** The rate menu's rates after "Keep": the first six always, the six high
 * ones while the edition's limit allows them. */
constexpr float kSelectorRates[12] = {8000.f,  11025.f, 16000.f, 22050.f,  32000.f,  44100.f,
                                      48000.f, 64000.f, 88200.f, 96000.f, 176400.f, 192000.f};
// Four rows of this height fill kHeight: 4 * 30 = 120.
constexpr int32 kSelectorRowHeight = 30;
constexpr int32 kSelectorLabelWidth = 100;
/** The menus: a border, no title of their own (a label stands left). */
constexpr uint32 kSelectorMenuStyle = 0x1 | 0x2;

} // namespace

PAudioFormatSelector::PAudioFormatSelector (int32 x, int32 y, int32 /*reserved*/, int32 channels, int32 sampleWidth,
                                            double sampleRate, const std::vector<FFileType*>* fileTypes,
                                            int32 fileFormat)
: UView (URect (x, y, x + kWidth, y + kHeight))
{
	// A limit of 0 or less means no limit. With a limit of 48000 the menu gets the fixed six and
	// 48000, so "48.000 kHz" is entry 7 and rates[6].
	const double limit = getMaxSampleRateFeature ();
	for (float rate : kSelectorRates)
		if (rate <= 44100.f || limit <= 0 || limit >= rate)
			rates.push_back (rate);
	// Null entries are left out, so a null from getFileFormat can only mean that no type is
	// chosen.
	if (fileTypes)
		for (FFileType* type : *fileTypes)
			if (type)
				types.push_back (type);

	// Builds one row: the value with "Keep" first, the caption and the menu bound to that value.
	// Since "Keep" takes entry 0, the caller's entries count from 1.
	auto build = [this] (int32 which, const char8* label, const std::vector<const char16*>& entries) {
		values[which] = adoptPtr (new UStringListValue);
		values[which]->appendString (getTranslatedLiteral ("Keep"));
		for (const char16* entry : entries)
			values[which]->appendString (entry);
		// Row 1, for example, runs from 34 to 56: 30 + 4, and a height of 30 - 8.
		const int32 top = which * kSelectorRowHeight + 4;
		auto* caption = new ULabel (URect (0, top, kSelectorLabelWidth, top + kSelectorRowHeight - 8),
		                            getTranslatedLiteral (label), ULabel::kAlignLeft, 0);
		caption->setSizeMode (UView::kAttachLeft | UView::kAttachTop);
		addView (caption);
		menus[which] = new UOptionMenu (URect (kSelectorLabelWidth, top, kWidth, top + kSelectorRowHeight - 8),
		                                kSelectorMenuStyle, values[which].get (), nullptr);
		menus[which]->setSizeMode (UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight);
		addView (menus[which]);
	};
	// The rate texts are the same in every language.
	std::vector<String> rateTexts;
	std::vector<const char16*> rateEntries;
	for (float rate : rates)
	{
		String text;
		// Three decimals are needed to show rates such as 11025 in full: "11.025 kHz".
		text.format ("%.3f kHz", double (rate) / 1000.0);
		text.toWideString ();
		rateTexts.push_back (text);
	}
	// The pointers are taken only once rateTexts is complete, because a growing vector moves its
	// strings and could leave earlier pointers dangling.
	for (const String& text : rateTexts)
		rateEntries.push_back (text.text16 ());
	build (kSampleRateMenu, "Sample Rate", rateEntries);
	// The order is fixed by getSampleWidth, getSampleFormat and the preset below, which use the
	// entry numbers 1, 2 and 3 directly.
	build (kSampleWidthMenu, "Sample Width",
	       {getTranslatedLiteral ("16 Bit"), getTranslatedLiteral ("24 Bit"), getTranslatedLiteral ("32 Bit Float")});
	build (kChannelsMenu, "Channels", {getTranslatedLiteral ("Mono"), getTranslatedLiteral ("Stereo Interleaved")});
	// Without types the value and the menu of this row stay null, which entryOf, setEnabled and
	// the preset below allow for.
	if (!types.empty ())
	{
		std::vector<String> names;
		std::vector<const char16*> entries;
		for (FFileType* type : types)
		{
			String name (type->getDescription ());
			name.toWideString ();
			names.push_back (name);
		}
		for (const String& name : names)
			entries.push_back (name.text16 ());
		build (kFileFormatMenu, "File Format", entries);
	}

	// Presets come after the menus are built, since they write into the values created there.
	selectSampleRate (sampleRate);
	values[kSampleWidthMenu]->setValue (sampleWidth == 32 ? 3 : sampleWidth == 24 ? 2 : sampleWidth == 16 ? 1 : 0);
	values[kChannelsMenu]->setValue (channels == 1 || channels == 2 ? channels : 0);
	if (values[kFileFormatMenu])
	{
		// The range test rejects indexes that name no type. With two types, 1 becomes entry 2,
		// while 2 falls back to "Keep".
		const bool keep = (fileFormat & kKeepFileFormat) != 0 || fileFormat < 0 || fileFormat >= int32 (types.size ());
		values[kFileFormatMenu]->setValue (keep ? 0 : fileFormat + 1);
	}
}

PAudioFormatSelector::~PAudioFormatSelector () = default;

// Compares whole hertz, so 47999.6 selects 48000. The order of the steps matters: exact matches
// first, then known high rates that are not offered, and last the fallback to 44100.
void PAudioFormatSelector::selectSampleRate (double rate)
{
	const auto whole = int64 (std::llround (rate));
	if (whole == -1)
	{
		values[kSampleRateMenu]->setValue (0);
		return;
	}
	// 44100 is left to the fallback loop at the end, which selects the same entry.
	for (size_t i = 0; i < rates.size (); i++)
		if (whole == int64 (rates[i]) && whole != 44100)
		{
			values[kSampleRateMenu]->setValue (int32 (i) + 1);
			return;
		}
	// Without this check a preset of 96000 under a limit of 48000 would fall through and select
	// 44100.
	for (float high : kSelectorRates)
		if (high > 44100.f && whole == int64 (high))
			return; // a rate the edition does not offer
	// Any other rate: the common one.
	for (size_t i = 0; i < rates.size (); i++)
		if (rates[i] == 44100.f)
			values[kSampleRateMenu]->setValue (int32 (i) + 1);
}

// A missing menu answers 0, the same as "Keep", so the getters need no null check of their own.
int32 PAudioFormatSelector::entryOf (int32 which) const
{
	return values[which] ? values[which]->getValue () : 0;
}

float PAudioFormatSelector::getSampleRate () const
{
	const int32 entry = entryOf (kSampleRateMenu);
	return entry >= 1 && entry <= int32 (rates.size ()) ? rates[size_t (entry - 1)] : -1.f;
}

bool PAudioFormatSelector::isSampleRateChanged () const
{
	return getSampleRate () > 0;
}

int32 PAudioFormatSelector::getSampleWidth () const
{
	switch (entryOf (kSampleWidthMenu))
	{
		case 1: return 16;
		case 2: return 24;
		case 3: return 32;
		default: return -1;
	}
}

int32 PAudioFormatSelector::getSampleFormat () const
{
	// "Keep" also gives 1, so the result describes a choice only when isSampleWidthChanged is
	// true.
	return entryOf (kSampleWidthMenu) == 3 ? 2 : 1;
}

bool PAudioFormatSelector::isSampleWidthChanged () const
{
	return getSampleWidth () > 0;
}

int32 PAudioFormatSelector::getChannels () const
{
	const int32 entry = entryOf (kChannelsMenu);
	return entry == 1 || entry == 2 ? entry : -1;
}

bool PAudioFormatSelector::isChannelsChanged () const
{
	return getChannels () > 0;
}

int32 PAudioFormatSelector::getFileFormatIndex () const
{
	const int32 entry = entryOf (kFileFormatMenu);
	return entry >= 1 && entry <= int32 (types.size ()) ? entry - 1 : -1;
}

FFileType* PAudioFormatSelector::getFileFormat () const
{
	const int32 index = getFileFormatIndex ();
	return index >= 0 ? types[size_t (index)] : nullptr;
}

bool PAudioFormatSelector::hasChanges () const
{
	return isSampleRateChanged () || isSampleWidthChanged () || isChannelsChanged () || getFileFormat () != nullptr;
}

// Only the menus change state; the base class is not called.
void PAudioFormatSelector::setEnabled (bool state)
{
	for (int32 which : {kSampleRateMenu, kSampleWidthMenu, kChannelsMenu})
		if (menus[which])
			menus[which]->setEnabled (state);
}

// The range check turns kMenuCount and negative numbers into null. The selector keeps its
// reference, so the caller gets a borrowed pointer.
UStringListValue* PAudioFormatSelector::getMenuValue (int32 which) const
{
	return which >= 0 && which < kMenuCount ? values[which].get () : nullptr;
}

UOptionMenu* PAudioFormatSelector::getMenu (int32 which) const
{
	return which >= 0 && which < kMenuCount ? menus[which] : nullptr;
}
