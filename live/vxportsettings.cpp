#include "live/vxportsettings.h"

#include "live/vxaudioporthandler.h"

#include "components/applicationservices.h"
#include "components/hostbehaviour.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "devices/ports/pport.h"
#include "editors/transport/transportdevice.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "ui/skins/skinnodes.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "values/ustringvalue.h"

#include <cstring>

DEFINE_ABSTRACT_FCLASS (VXPortMatrixDef, &UMatrixDef::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (VXPortSettingsController, &FController::metaClass, 0);

namespace {

constexpr const char8* kUpdatePortLists = "UpdatePortLists";

bool vxIsSystemAudioPort (IPort* port)
{
	return port && port->isType ("audio") && port->isKind ("system");
}

} // namespace

//------------------------------------------------------------------------
// VXPortMatrixDef
//------------------------------------------------------------------------

VXPortMatrixDef::VXPortMatrixDef ()
{
	PPortRegistry::instance ()->addListener (this);
	listening = true;
}

VXPortMatrixDef::~VXPortMatrixDef ()
{
	if (listening)
		PPortRegistry::instance ()->removeListener (this);
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
}

void VXPortMatrixDef::setView (UMatrixView* newView)
{
	UMatrixDef::setView (newView);
	if (newView)
		updatePortLists ();
}

int32 VXPortMatrixDef::handleMessage (FMessage* message)
{
	if (message && message->hasId (kUpdatePortLists))
	{
		updatePortLists ();
		if (view)
			view->invalidate ();
		return 1;
	}
	return UMatrixDef::handleMessage (message);
}

void VXPortMatrixDef::portChanged (IPort* port, int32 code)
{
	if (!vxIsSystemAudioPort (port))
		return;
	if (code == PPortRegistry::kPortsChanged)
	{
		FMessenger* messenger = FMessenger::instance ();
		CmObject* self = this;
		if (messenger && !messenger->hasPending (self, kUpdatePortLists))
			messenger->post (self, new FMessage (kUpdatePortLists), true);
	}
	else if (view)
		view->invalidate ();
}

void VXPortMatrixDef::updatePortLists ()
{
	VXAudioPortHandler::collectSystemPorts (inPorts, outPorts, false, true);
	if (view)
		view->setRowCount (std::max (countInputs (), countOutputs ()));
}

PPort* VXPortMatrixDef::getInput (int32 row) const
{
	return row >= 0 && row < countInputs () ? inPorts[size_t (row)].get () : nullptr;
}

PPort* VXPortMatrixDef::getOutput (int32 row) const
{
	return row >= 0 && row < countOutputs () ? outPorts[size_t (row)].get () : nullptr;
}

void VXPortMatrixDef::numberText (const std::vector<IPtr<PPort>>& list, int32 row, String& text)
{
	text = String ();
	if (row < 0 || row >= int32 (list.size ()) || !list[size_t (row)]->isConnected ())
		return;
	int32 number = 1;
	for (int32 i = 0; i < row; i++)
		if (list[size_t (i)]->isConnected ())
			number++;
	text.fromInt64 (number);
}

namespace {

/** The skin's colour of that name, else the built-in colour: a skin on a
 * dark ground gives the spacer and the use boxes colours that read on it. */
UColor portMatrixColor (const char8* name, int32 builtIn)
{
	UColor color;
	UIDescription* skin = UIWizard::current ().getDescription ();
	if (skin && skin->getColor (name, color))
		return color;
	return UColor (int (builtIn));
}

} // namespace

void VXPortMatrixDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	const bool left = column <= kInUse;
	PPort* entry = left ? getInput (row) : getOutput (row);
	if (column == kSpacer)
	{
		port.setBrush (UBrush (portMatrixColor ("portSpacerColor", 4)));
		port.drawRect (cell);
		return;
	}
	if (!entry)
		return;
	switch (column)
	{
	case kInName:
	case kOutName:
	{
		UColor color;
		UIDescription* skin = UIWizard::current ().getDescription ();
		if (skin && skin->getColor (left ? "inputPortColor" : "outputPortColor", color))
		{
			if (view && view->isSelected (row))
				color.alpha = 0x6666;
			port.setBrush (UBrush (color));
			port.drawRect (cell);
			UFont font (port.getFont ());
			font.setColor (UColor (0));
			port.setFont (font);
		}
		String name (entry->getName ());
		port.drawString (name.text16 (), cell, kTextLeft, 4);
		break;
	}
	case kInUse:
	case kOutUse:
		if (UScheme* scheme = UScheme::getCurrent ())
			scheme->drawCheckBox (port, cell, entry->isConnected () ? 1 : 0, portMatrixColor ("portBoxFrameColor", 7),
			                      portMatrixColor ("portBoxFillColor", 4), portMatrixColor ("portBoxMarkColor", 11), 13);
		break;
	case kInNumber:
	case kOutNumber:
	{
		String text;
		numberText (left ? inPorts : outPorts, row, text);
		if (!text.isEmpty ())
			port.drawString (text.text16 (), cell, kTextRight, 4);
		break;
	}
	default: break;
	}
}

bool VXPortMatrixDef::cellClicked (int32 row, int32 column, bool inside)
{
	if (inside && onCellClick (column, row))
		return true;
	return UMatrixDef::cellClicked (row, column, inside);
}

void VXPortMatrixDef::setupColors ()
{
	// The selection's colour (the table's third colour, the column of the
	// inputs' use boxes by number): built-in colour 6, a light grey under
	// which the selected row's white number and the names' see-through
	// cells did not read on the dark skin; the skin gives one that does.
	setColor (UMatrixView::kSelectColor, portMatrixColor ("portSelectColor", 6));
}

std::u16string VXPortMatrixDef::describeRefusedWhileRecording (const PPort& port, bool input)
{
	String name;
	port.getDisplayName (name);
	if (input)
		return KPXChannel::describeInputChangeRefused (name);
	std::u16string words = u"The output of \u201C";
	words += name.text16 ();
	words += u"\u201D was not changed: outputs stay as they are while recording.";
	return words;
}

bool VXPortMatrixDef::refuseWhileRecording (const PPort& port, bool input)
{
	KpxDeck* deck = KpxDeck::getInstance ();
	if (!deck || !deck->isRecording ())
	{
		refusalTold = false;
		return false;
	}
	// A port taken out mid-take would leave its track recording silence
	// (its connection goes now, the bus rebuild waits for the take's end),
	// one taken in would move the tracks after it once the rebuild runs:
	// refused as a track's input change is, in the same words, and told
	// once a recording, never silently.
	if (!refusalTold)
	{
		refusalTold = true;
		const std::u16string words = describeRefusedWhileRecording (port, input);
		tellHostTransient (words.c_str (), kRefusalToldMilliseconds);
	}
	return true;
}

int32 VXPortMatrixDef::onCellClick (int32 column, int32 row)
{
	if (column != kInUse && column != kOutUse)
		return 0;
	const bool inputs = column == kInUse;
	std::vector<IPtr<PPort>>& list = inputs ? inPorts : outPorts;
	PPort* port = inputs ? getInput (row) : getOutput (row);
	VXAudioPortHandler* handler = VXAudioPortHandler::instance ();
	if (!port || !handler)
		return 0;
	if (refuseWhileRecording (*port, inputs))
		return 1;
	const bool use = !port->isConnected ();
	UController* controller = UController::instance ();
	const bool cursor = controller && !controller->isWaitCursorShown ();
	if (cursor)
		controller->setWaitCursor (true);
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	KpxProcessRoot* root = mixer ? mixer->getProcessRoot () : nullptr;
	// The recorder rings of the inputs switched on are made before the
	// stop, with the engine running: inside it, 256 of them stood it still
	// for about a second (the memory's first touch), near the input hold.
	if (mixer && inputs && use)
	{
		int32 switched = 1;
		for (int32 r = 0; view && r < int32 (list.size ()); r++)
			switched += r != row && view->isSelected (r) && !list[size_t (r)]->isConnected () ? 1 : 0;
		mixer->reserveInputRings (switched, ASpeakerArrangement::kMonoType);
	}
	if (root)
		root->beginGraphEdit ();

	IPtr<PPort> clicked = IPtr<PPort>::share (port);
	handler->setPortUsed (port, use);
	// A click applies to the whole selection; in stereo mode an output click
	// only picks the pair.
	if (view && !(handler->getMode () == VXAudioPortHandler::kStereoMode && !inputs))
		for (int32 r = 0; r < int32 (list.size ()); r++)
			if (r != row && view->isSelected (r) && list[size_t (r)]->isConnected () != use)
				handler->setPortUsed (list[size_t (r)].get (), use);
	// The ports' edit is whole before the rebuild: the input channels it
	// removes are destroyed after it, each in an edit of its own, and a long
	// stop may end between them (every input switched off at once removes
	// every input channel).
	if (root)
		root->markGraphChanged ();
	// The tracks the click leaves without an input are told as any port's
	// loss is, once the engine runs again (the events flushed below).
	handler->updateBusesAndTell ();
	if (root)
		root->resumeAllPending ();
	// The pending events only once the engine runs again: an alert among
	// them (tracks moved past the inputs) waits for the user in its modal
	// loop, and inside the edit the engine stood still that long, the
	// monitoring silent and the armed tracks' input lost past the hold.
	if (controller)
		controller->flushEvents ();
	if (view)
		view->invalidate ();
	if (cursor)
		controller->setWaitCursor (false);
	return 1;
}

//------------------------------------------------------------------------
// VXPortSettingsController
//------------------------------------------------------------------------

VXPortSettingsController::VXPortSettingsController ()
{
	values.addBoolValue (this, kMultiTrackMode, "multiTrackMode");
	values.addBoolValue (this, kStereoMode, "stereoMode");
	if (auto* list = dynamic_cast<UStringListValue*> (values.addStringListValue (this, kOutputMode, "outputMode")))
	{
		list->appendString (getTranslatedLiteral ("Multi track"));
		list->appendString (getTranslatedLiteral ("Stereo"));
	}
	refreshValues ();
	if (TransportDevice* transport = TransportDevice::instance ())
		if (UValue* record = transport->getValueByPath ("record"))
		{
			record->addRef ();
			values.addObject (record, "isRecording");
		}
	if (VXAudioPortHandler* handler = VXAudioPortHandler::instance ())
		handler->addDependent (this);
}

VXPortSettingsController::~VXPortSettingsController ()
{
	if (VXAudioPortHandler* handler = VXAudioPortHandler::instance ())
		handler->removeDependent (this);
}

void VXPortSettingsController::refreshValues ()
{
	VXAudioPortHandler* handler = VXAudioPortHandler::instance ();
	const int32 mode = handler ? handler->getMode () : VXAudioPortHandler::kMultiTrackMode;
	refreshing = true;
	values.findValueByTag (kMultiTrackMode)->setValue (mode == VXAudioPortHandler::kMultiTrackMode ? 1 : 0);
	values.findValueByTag (kStereoMode)->setValue (mode == VXAudioPortHandler::kStereoMode ? 1 : 0);
	values.findValueByTag (kOutputMode)->setValue (mode);
	refreshing = false;
}

void VXPortSettingsController::update (FUnknown* changed, int32 message)
{
	VXAudioPortHandler* handler = VXAudioPortHandler::instance ();
	if (handler && changed == static_cast<IOutputSetting*> (handler))
		refreshValues ();
	else
	{
		FObject* object = nullptr;
		if (changed && changed->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) == kResultOk && object)
		{
			object->release ();
			if (object == static_cast<FObject*> (static_cast<CmObject*> (handler)))
				refreshValues ();
		}
	}
	FController::update (changed, message);
}

void VXPortSettingsController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = dynamic_cast<UValue*> (sender);
	VXAudioPortHandler* handler = VXAudioPortHandler::instance ();
	if (!value || !handler || message != 1 || refreshing || values.indexOfValue (value) < 0)
	{
		FController::updateFrom (sender, message);
		return;
	}
	int32 mode = -1;
	switch (value->getTag ())
	{
	case kOutputMode: mode = value->getValue () == 1 ? VXAudioPortHandler::kStereoMode : VXAudioPortHandler::kMultiTrackMode; break;
	case kStereoMode: mode = value->getValue () > 0 ? VXAudioPortHandler::kStereoMode : VXAudioPortHandler::kMultiTrackMode; break;
	case kMultiTrackMode: mode = value->getValue () <= 0 ? VXAudioPortHandler::kStereoMode : VXAudioPortHandler::kMultiTrackMode; break;
	default: return;
	}
	if (mode == handler->getMode ())
	{
		refreshValues ();
		return;
	}
	handler->setOutputMode (mode == VXAudioPortHandler::kStereoMode ? "StereoMode" : "MultiTrackMode");
	refreshValues ();
}

UColumnList* VXPortSettingsController::createPortColumns ()
{
	auto* columns = new UColumnList (0);
	const int32 fixed = UColumnList::kOptionUntranslated;
	columns->addColumn (30, u"#", 30, fixed);
	columns->addColumn (180, getTranslatedLiteral ("Input Ports"), 50, fixed);
	columns->addColumn (40, getTranslatedLiteral ("Use"), 40, fixed);
	columns->addColumn (10, u" ", 10, fixed);
	columns->addColumn (30, u"#", 30, fixed);
	columns->addColumn (180, getTranslatedLiteral ("Output Ports"), 50, fixed);
	columns->addColumn (40, getTranslatedLiteral ("Use"), 40, fixed);
	return columns;
}

UMatrixView* VXPortSettingsController::createPortMatrix (const URect& rect)
{
	IPtr<UColumnList> columns = adoptPtr (createPortColumns ());
	URect frame (rect);
	const int32 schemeSize = UScheme::getCurrent () ? UScheme::getCurrent ()->getSize (6) : 0;
	frame.right = frame.left + columns->getVisibleWidth () + schemeSize;
	// The view takes over the definition's reference and shows it.
	auto* view = new UMatrixView (frame, kMatrixStyle, new VXPortMatrixDef, columns.get (), 0, 0);
	view->setRowHeight (kRowHeight);
	view->setScrollStep (kRowHeight, kRowHeight);
	return view;
}

CmObject* VXPortSettingsController::createView (CmObject* element, CmObject* description)
{
	auto* skinElement = dynamic_cast<USkinElement*> (element);
	auto* node = skinElement ? dynamic_cast<FViewNode*> (skinElement->getNode ()) : nullptr;
	if (!node || node->name != "portMatrix")
		return nullptr;
	int32 edges[4];
	node->getRect (edges);
	return createPortMatrix (URect (edges[0], edges[1], edges[2], edges[3]));
}
