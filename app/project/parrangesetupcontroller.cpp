#include "app/project/parrangesetupcontroller.h"

#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "app/project/tframeratevalue.h"
#include "audioformats/files/samplerates.h"
#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "model/root/mroot.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/uapplication.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/views/umodaldialog.h"
#include "values/ustringvalue.h"

#include <cmath>

DEFINE_ABSTRACT_FCLASS (PArrangeSetupController, &UValueContainer::metaClass, 1);

namespace
{

constexpr int32 kSampleSizes[] = {16, 24, 32};
constexpr const char8* kSampleSizeNames[] = {"16 Bit", "24 Bit", "32 Bit Float"};
constexpr const char8* kPanLawNames[] = {"-6 dB", "-4.5 dB", "-3 dB", "0 dB", "Equal Power"};
constexpr const char8* kFaderRangeNames[] = {"+6 dB", "+12 dB"};

template <size_t N> UMenuValue* menuValueOf (const char8* const (&names)[N])
{
	auto menu = adoptPtr (new UMenu);
	for (size_t i = 0; i < N; i++)
		menu->appendItem (getTranslatedLiteral (names[i]), int32 (i), nullptr);
	return new UMenuValue (menu.get ());
}

} // namespace

const int32* PArrangeSetupController::frameTypes (int32& count)
{
	return TFrameRateValue::offeredTypes (count);
}

int32 PArrangeSetupController::frameRateIndexOf (int32 frameType)
{
	return TFrameRateValue::indexOfType (frameType);
}

int32 PArrangeSetupController::panLawOfEntry (int32 entry)
{
	constexpr int32 codes[] = {1, 5, 2, 4};
	return entry >= 0 && entry < 4 ? codes[entry] : PArrangeSetup::kPanEqualPower;
}

int32 PArrangeSetupController::entryOfPanLaw (int32 code)
{
	switch (code)
	{
	case 1: return 0;
	case 5: return 1;
	case 2: return 2;
	case 4: return 3;
	default: return 4;
	}
}

PArrangeSetupController::PArrangeSetupController (PArrangement* document) : document (document)
{
	PArrangeSetup* setup = document ? document->getArrangeSetup () : nullptr;
	PArrangeSetup defaults;
	const PArrangeSetup& s = setup ? *setup : defaults;

	// The start and the length as they are: absolute, or the display
	// offset (the applied start itself) would be added to them once more
	// and a start typed as shown would be read back shifted by it.
	auto* start = new TTimeValue (s.start, true);
	start->setOption1 (true);
	addValue (start, this, kStart, "start");
	auto* length = new TTimeValue (s.length, false);
	length->setOption1 (true);
	length->setMinimum (15.0);
	length->setMaximum (MRoot::kMaxLength);
	addValue (length, this, kLength, "length");

	auto* timeFormat = new UIntValue;
	timeFormat->setMax (16);
	timeFormat->setValue (s.timeType);
	addValue (timeFormat, this, kTimeFormat, "timeformat");

	addValue (new TFrameRateValue (s.frameType), this, kFrameRate, "framerate");

	// Every rate of the edition, by its index in the standard list.
	auto rates = adoptPtr (new UMenu (getTranslatedLiteral ("Rates")));
	int32 rateIndex = 0;
	for (int32 i = 0; i < getMaxSampleRateCount (); i++)
	{
		const int32 rate = int32 (getSampleRateAt (i));
		String name;
		name.format ("%d.%03d kHz", rate / 1000, rate % 1000);
		name.toWideString ();
		rates->appendItem (name.text16 (), i, nullptr);
		if (getSampleRateAt (i) == s.sampleRate)
			rateIndex = i;
	}
	auto* sampleRate = new UMenuValue (rates.get ());
	sampleRate->setValue (rateIndex);
	addValue (sampleRate, this, kSampleRate, "samplerate");

	auto* sampleSize = menuValueOf (kSampleSizeNames);
	for (int32 i = 0; i < 3; i++)
		if (kSampleSizes[i] == s.sampleSize)
			sampleSize->setValue (i);
	addValue (sampleSize, this, kSampleSize, "samplesize");

	auto* panLaw = menuValueOf (kPanLawNames);
	panLaw->setValue (entryOfPanLaw (s.panLaw));
	addValue (panLaw, this, kPanLaw, "panlaw");

	auto* author = new UStringValue (document ? document->author.text16 () : u"");
	addValue (author, this, kAuthor, "authorname");
	auto* company = new UStringValue (document ? document->company.text16 () : u"");
	addValue (company, this, kCompany, "companyname");

	addBoolValue (this, kUserModified, "usermodified");
	addBoolValue (this, kApplyChanges, "applychanges");
	setEnabled (kApplyChanges, false);
	addBoolValue (this, kFilmPullFactor, "filmPullFactor");
	setIntValue (kFilmPullFactor, std::fabs (s.filmPullFactor - PArrangeSetup::kFilmPullDown) < 1e-6 ? 1 : 0);
	auto* volumeMax = menuValueOf (kFaderRangeNames);
	volumeMax->setValue (s.faderRange == 1 ? 1 : 0);
	addValue (volumeMax, this, kVolumeMax, "volumeMax");
}

int32 PArrangeSetupController::handleMessage (FMessage* message)
{
	if (message && (message->hasId ("apply") || message->hasId ("Apply")))
	{
		if (getIntValue (kUserModified))
			applyDialog ();
		return 1;
	}
	return UValueContainer::handleMessage (message);
}

void PArrangeSetupController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = dynamic_cast<UValue*> (sender);
	const int32 index = value ? indexOfValue (value) : -1;
	if (index < 0 || applying)
		return UValueContainer::updateFrom (sender, message);
	const int32 tag = value->getTag ();
	if (tag == kUserModified)
		return;
	if (tag == kApplyChanges)
	{
		if (getIntValue (kApplyChanges))
			applyDialog ();
		return;
	}
	setIntValue (kUserModified, 1);
	setEnabled (kApplyChanges, true);
}

void PArrangeSetupController::applyDialog ()
{
	PArrangeSetup* setup = document ? document->getArrangeSetup () : nullptr;
	if (!setup)
		return;
	applying = true;
	String text;
	getText (kAuthor, text);
	document->author = text;
	getText (kCompany, text);
	document->company = text;
	auto* start = dynamic_cast<TTimeValue*> (findValueByTag (kStart));
	auto* length = dynamic_cast<TTimeValue*> (findValueByTag (kLength));
	double seconds = length ? length->getSeconds () : setup->length.seconds ();
	if (std::floor (seconds) <= 15.0)
		seconds = 15.0;
	const double before = setup->start.seconds () - setup->displayOffset.seconds ();
	if (start)
		setup->start.assign (start->getTime ());
	const double timeChange = before - (setup->start.seconds () - setup->displayOffset.seconds ());
	setup->length = TTime (setup->length.getDomain (), TTime (TTimeDomain (), seconds));
	if (getMaxSampleRateCount () > 0)
		setup->sampleRate = getSampleRateAt (getIntValue (kSampleRate));
	setup->filmPullFactor = getIntValue (kFilmPullFactor) ? PArrangeSetup::kFilmPullDown : 1.0;
	const int32 size = getIntValue (kSampleSize);
	if (size >= 0 && size < 3)
		setup->sampleSize = kSampleSizes[size];
	setup->panLaw = panLawOfEntry (getIntValue (kPanLaw));
	setup->faderRange = getIntValue (kVolumeMax) == 1 ? 1 : 0;
	// The held type: one the list does not offer stays as it was.
	if (auto* frameRate = FCast<TFrameRateValue> (findValueByTag (kFrameRate)))
		setup->frameType = frameRate->getFrameType ();
	// A time-code display format follows the project's frame rate.
	const int32 format = getIntValue (kTimeFormat);
	const bool timeCode = (format >= 2 && format <= 7) || (format >= 12 && format <= 15);
	setup->timeType = timeCode ? setup->frameType : format;
	setup->storeAsDefaults ();
	// A moved start keeps the content at its time-code positions (asked).
	if (std::fabs (timeChange) >= 0.0001)
		document->shiftContentForOffsets (0, false, timeChange);
	if (document->getRoot () && document->getRoot ()->isCurrentProject ())
		document->applySetup (true, false);
	document->setModified ();
	setIntValue (kUserModified, 0);
	setIntValue (kApplyChanges, 0);
	setEnabled (kApplyChanges, false);
	applying = false;
}

bool openProjectSetupDialog (PArrangement* document, const char8* templateName)
{
	if (!document || !document->getArrangeSetup ())
		return false;
	document->syncSetupFromSystem ();
	auto controller = adoptPtr (new PArrangeSetupController (document));
	if (!runTemplateDialog (templateName ? templateName : "ArrangementSetupDialog",
	                        static_cast<IController*> (controller.get ()), 0, getTranslatedLiteral ("Project Setup")))
		return false;
	controller->applyDialog ();
	return true;
}
