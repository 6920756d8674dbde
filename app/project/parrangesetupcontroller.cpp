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
	addValue (timeFormat, this, kTimeFormat, "timeformat");

	addValue (new TFrameRateValue (s.frameType), this, kFrameRate, "framerate");

	// Every rate of the edition, by its index in the standard list.
	auto rates = adoptPtr (new UMenu (getTranslatedLiteral ("Rates")));
	for (int32 i = 0; i < getMaxSampleRateCount (); i++)
	{
		const int32 rate = int32 (getSampleRateAt (i));
		String name;
		name.format ("%d.%03d kHz", rate / 1000, rate % 1000);
		name.toWideString ();
		rates->appendItem (name.text16 (), i, nullptr);
	}
	addValue (new UMenuValue (rates.get ()), this, kSampleRate, "samplerate");
	addValue (menuValueOf (kSampleSizeNames), this, kSampleSize, "samplesize");
	addValue (menuValueOf (kPanLawNames), this, kPanLaw, "panlaw");
	addValue (new UStringValue (u""), this, kAuthor, "authorname");
	addValue (new UStringValue (u""), this, kCompany, "companyname");

	addBoolValue (this, kUserModified, "usermodified");
	addBoolValue (this, kApplyChanges, "applychanges");
	setEnabled (kApplyChanges, false);
	addBoolValue (this, kFilmPullFactor, "filmPullFactor");
	addValue (menuValueOf (kFaderRangeNames), this, kVolumeMax, "volumeMax");
	showDocument ();
	// Kept open (the live settings panel), the dialog follows the setup:
	// the document tells every change of it, and that it goes.
	if (document)
		document->addDependent (this);
}

PArrangeSetupController::~PArrangeSetupController ()
{
	if (document)
		document->removeDependent (this);
}

void PArrangeSetupController::documentChanged (int32 message)
{
	if (message == kDestroyed)
	{
		// The project went while the dialog stays: it shows no setup and
		// applies nothing, and never reads the document again.
		document->removeDependent (this);
		document = nullptr;
		droppedWithDocument = touched != 0;
		touched = 0;
		setAllEnabled (false);
		applying = true;
		showDocument ();
		setIntValue (kUserModified, 0);
		applying = false;
		return;
	}
	if (applying)
		return;
	// Shown as the setup now is, except what the user chose here and has
	// not applied yet.
	applying = true;
	showDocument ();
	applying = false;
}

bool PArrangeSetupController::isTouched (int32 tag) const
{
	return tag >= kStart && tag - kStart < 32 && (touched & (1u << uint32 (tag - kStart))) != 0;
}

void PArrangeSetupController::showDocument ()
{
	PArrangeSetup* setup = document ? document->getArrangeSetup () : nullptr;
	PArrangeSetup defaults;
	const PArrangeSetup& s = setup ? *setup : defaults;
	auto untouched = [this] (int32 tag) { return !isTouched (tag); };
	if (auto* start = dynamic_cast<TTimeValue*> (findValueByTag (kStart)); start && untouched (kStart))
		start->setTime (s.start);
	if (auto* length = dynamic_cast<TTimeValue*> (findValueByTag (kLength)); length && untouched (kLength))
		length->setTime (s.length);
	if (untouched (kTimeFormat))
		setIntValue (kTimeFormat, s.timeType);
	if (auto* frameRate = FCast<TFrameRateValue> (findValueByTag (kFrameRate)); frameRate && untouched (kFrameRate))
		frameRate->setFrameType (s.frameType);
	if (untouched (kSampleRate))
	{
		int32 rateIndex = 0;
		for (int32 i = 0; i < getMaxSampleRateCount (); i++)
			if (getSampleRateAt (i) == s.sampleRate)
				rateIndex = i;
		setIntValue (kSampleRate, rateIndex);
	}
	if (untouched (kSampleSize))
		for (int32 i = 0; i < 3; i++)
			if (kSampleSizes[i] == s.sampleSize)
				setIntValue (kSampleSize, i);
	if (untouched (kPanLaw))
		setIntValue (kPanLaw, entryOfPanLaw (s.panLaw));
	if (auto* author = dynamic_cast<UStringValue*> (findValueByTag (kAuthor)); author && untouched (kAuthor))
		author->setText (document ? ConstString (document->author) : ConstString (u""));
	if (auto* company = dynamic_cast<UStringValue*> (findValueByTag (kCompany)); company && untouched (kCompany))
		company->setText (document ? ConstString (document->company) : ConstString (u""));
	if (untouched (kFilmPullFactor))
		setIntValue (kFilmPullFactor, std::fabs (s.filmPullFactor - PArrangeSetup::kFilmPullDown) < 1e-6 ? 1 : 0);
	if (untouched (kVolumeMax))
		setIntValue (kVolumeMax, s.faderRange == 1 ? 1 : 0);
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
	if (document && sender == static_cast<CmObject*> (document))
		return documentChanged (message);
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
	if (tag >= kStart && tag - kStart < 32)
		touched |= 1u << uint32 (tag - kStart);
	setIntValue (kUserModified, 1);
	setEnabled (kApplyChanges, true);
}

void PArrangeSetupController::applyDialog ()
{
	PArrangeSetup* setup = document ? document->getArrangeSetup () : nullptr;
	if (!setup)
		return;
	applying = true;
	// What this dialog left untouched is the setup as it is now, not as it
	// was when the dialog opened: a dialog kept open (the live settings
	// panel) gives back no start, length, rate or name changed elsewhere
	// meanwhile (Project Setup), only what was chosen in it.
	showDocument ();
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
	// A rate chosen here; an untouched one stays the setup's, also one the
	// list does not hold.
	if (getMaxSampleRateCount () > 0 && isTouched (kSampleRate))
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
	// Every other dialog or panel over the document shows the new setup.
	document->postChange ();
	touched = 0;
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
