#include "app/project/parrangesettimecodedialog.h"

#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "components/applicationservices.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimevalue.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/utextedit.h"
#include "ui/views/uview.h"

DEFINE_ABSTRACT_FCLASS (PArrangeSetTimecodeDialog, &UStandardDialog::metaClass, 1);

namespace {

// The time shown: the setup's start plus the cursor, in the setup's
// frame-rate domain.
IPtr<TTimeValue> timecodeDialogTime (PArrangement* document, double cursor)
{
	PArrangeSetup* setup = document ? document->getArrangeSetup () : nullptr;
	const int32 frameType = setup ? setup->frameType : TTimeDomain::kFrames25;
	const TTimeDomain domain (frameType, TTimeDomain::framesPerSecond (frameType));
	auto value = adoptPtr (new TTimeValue (domain, true));
	// The start is in the time already: absolute, without the display
	// offset (that start) once more.
	value->setOption1 (true);
	value->setSeconds (false, (setup ? setup->start.seconds () : 0.0) + cursor);
	return value;
}

UView* timecodeDialogContent (TTimeValue* time)
{
	auto* content = new UView (URect (0, 0, 260, 24), getTranslatedLiteral ("Set Timecode at Cursor"));
	content->addView (new ULabel (URect (0, 2, 110, 22), getTranslatedLiteral ("Start Position"), 0, 0));
	content->addView (new UTextEdit (URect (120, 0, 260, 24), 0, time, nullptr));
	return content;
}

void timecodeDialogRunModal (PArrangeSetTimecodeDialog& dialog)
{
	dialog.runModal ();
}

} // namespace

PArrangeSetTimecodeDialog::PArrangeSetTimecodeDialog (PArrangement* document, double cursor)
    : PArrangeSetTimecodeDialog (document, cursor, timecodeDialogTime (document, cursor))
{
}

PArrangeSetTimecodeDialog::PArrangeSetTimecodeDialog (PArrangement* document, double cursor, IPtr<TTimeValue> value)
    : UStandardDialog (timecodeDialogContent (value.get ()), 0, true, getTranslatedLiteral ("Set Timecode at Cursor"),
                       "set timecode at cursor", nullptr),
      document (IPtr<PArrangement>::share (document)), time (std::move (value)), cursor (cursor)
{
}

PArrangeSetTimecodeDialog::~PArrangeSetTimecodeDialog () = default;

bool PArrangeSetTimecodeDialog::apply ()
{
	PArrangeSetup* setup = document ? document->getArrangeSetup () : nullptr;
	if (!setup || !time)
		return false;
	// The setup first takes what was chosen since it was last read (the
	// ruler's time format, the frame rate): applying it puts the transport
	// back into the setup's format, and a stale one undid the choice.
	document->syncSetupFromSystem ();
	setup->start = TTime (setup->start.getDomain (), TTime (TTimeDomain (), time->getSeconds () - cursor));
	document->applySetup (true, false);
	document->setModified ();
	document->postChange ();
	return true;
}

PArrangeSetTimecodeDialog::Runner& PArrangeSetTimecodeDialog::runner ()
{
	static Runner installed = &timecodeDialogRunModal;
	return installed;
}

bool PArrangeSetTimecodeDialog::run (PArrangement* document)
{
	if (!document || !document->getArrangeSetup ())
		return false;
	TGTransport* transport = TGTransport::current ();
	auto dialog = adoptPtr (new PArrangeSetTimecodeDialog (document, transport ? transport->getPositionSeconds () : 0.0));
	if (Runner run = runner ())
		run (*dialog);
	return !dialog->isCancelled () && dialog->apply ();
}
