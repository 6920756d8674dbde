#include "engine/channel/kpxprocesschannel.h"
#include "engine/channel/iautomationprocessor.h"
#include "engine/channel/ikpxchannelslots.h"
#include "engine/channel/kpxinputrecordstep.h"
#include "engine/channel/kpxmixrecord.h"
#include "engine/channel/kpxprocesssendpass.h"
#include "engine/channel/kpxsendtable.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxopfreezeplayer.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxoptrack.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/operators/kpxopchannelmerger.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/operators/kpxoppatcher.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/signal/kpxpanlaw.h"
#include "values/uvalue.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/classfactory.h"
#include "core/fthread.h"
#include "objects/cmlinkedlist.h"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

DEFINE_FCLASS (KpxProcessChannel, &KpxProcessUnit::metaClass, 0);
DEFINE_FCLASS (KpxProcessControlChannel, &KpxProcessChannel::metaClass, 0);

namespace
{
constexpr uint32 kEndless = KpxSpeaker::kEndlessTail;

/** The slot codes the channel answers (see ASlotChange). */
constexpr int32 kPannerGone = 100000;
constexpr int32 kPannerChanged = 100001;
/// What a slot tells its dependents as it goes away.
constexpr int32 kSlotGone = 2;
/** The owner's mute parameter ("mute"). */
constexpr int32 kProcessChannelMuteTag = 1027;

/** The buses inside a patcher's insert whose senders feed the channel:
 * an effect's side chains, a merger's bus. */
template <class F> void processChannelInsertBuses (KpxOperator* insert, F&& visit)
{
	for (int32 i = 0; insert && i < insert->countInsertBuses (); i++)
		if (KpxOpBus* bus = insert->getInsertBus (i))
			if (!visit (bus))
				return;
}

KpxOpBus* asBus (KpxOperator* op)
{
	return FCast<KpxOpBus> (op);
}

int32 countOf (const IKpxChannelSlotFolder* folder)
{
	return folder ? folder->count () : 0;
}

/** The sender of a bus by an index over its own senders, then those of its
 * child buses (the order getConnectionCount counts them in). */
KpxOperator* senderAcross (KpxOpBus* bus, int32 index)
{
	if (index < bus->getSenderCount ())
		return bus->getSender (index);
	index -= bus->getSenderCount ();
	for (int32 c = 0; c < bus->getChildBusCount (); c++)
	{
		KpxOpBus* child = bus->getChildBus (c);
		int32 count = child->getConnectionCount ();
		if (index < count)
			return senderAcross (child, index);
		index -= count;
	}
	return nullptr;
}

/** Whether a tap of the splitter is connected (its send automation may run). */
bool hasConnectedTap (const KpxOpChannelSplitter* splitter)
{
	for (int32 t = 0; splitter && t < splitter->getTapCount (); t++)
		if (splitter->getTapTarget (t))
			return true;
	return false;
}

/** The send automation of every connected tap's output patcher. Real-time thread. */
void runTapAutomation (KpxOpChannelSplitter* splitter, double start, double end)
{
	for (int32 t = 0; t < splitter->getTapCount (); t++)
	{
		if (!splitter->getTapTarget (t))
			continue;
		KpxOpOutputPatcher* patcher = splitter->getTapPatcher (t);
		IAutomationProcessor* processor = patcher ? patcher->getSendAutomation () : nullptr;
		if (processor && processor->isAutomationActive ())
			processor->processAutomation (start, end);
	}
}

int32 blocksOf (double samples, double reciprocal)
{
	double blocks = samples * reciprocal + 1.0;
	return blocks >= static_cast<double> (std::numeric_limits<int32>::max ()) ? std::numeric_limits<int32>::max ()
	                                                                          : static_cast<int32> (blocks);
}
} // namespace

//------------------------------------------------------------------------
// The setting
//------------------------------------------------------------------------

std::atomic<bool>& KpxProcessChannel::silenceFlags ()
{
	static std::atomic<bool> flag {false};
	return flag;
}

//------------------------------------------------------------------------
// Construction and destruction
//------------------------------------------------------------------------

KpxProcessChannel::KpxProcessChannel (IKpxProcessChannelOwner* theOwner, IKpxChannelSlotFolder* insertFolder, IKpxChannelSlotFolder* sendFolder,
                                      KpxOperator* inputFilter, KpxOperator* eq, KpxOperator* compressor,
                                      KpxOperator* panner, bool listenTaps, bool directOut, IKpxChannelSlotFolder* outputFolder,
                                      IKpxChannelSlotFolder* foldbackFolder)
: KpxProcessUnit ("process channel"),
  owner (theOwner),
  automation (theOwner ? theOwner->getAutomationProcessor () : nullptr),
  inserts (insertFolder),
  sends (sendFolder),
  outputs (outputFolder),
  foldbacks (foldbackFolder),
  sendTable (countOf (sendFolder)),
  hasListenTaps (listenTaps),
  hasDirectOut (directOut)
{
	int32 sendTaps = countOf (sends) + countOf (foldbacks);
	// The output splitter's taps: one per output, the direct output, then listening.
	int32 outputTaps = countOf (outputs);
	if (hasDirectOut)
	{
		directOutPatcher = new KpxOpOutputPatcher ("direct out patcher");
		outputTaps++;
	}
	if (hasListenTaps)
	{
		preListenPatcher = new KpxOpOutputPatcher ("pre listen patcher");
		postListenPatcher = new KpxOpOutputPatcher ("post listen patcher");
		outputTaps++;
	}
	inputSplitter = new KpxOpChannelVuSplitter ("input splitter", hasListenTaps ? 1 : 0);
	addChild (inputSplitter);
	inputSplitterPatcher = new KpxOpPatcher ("input splitter patcher");
	addChild (inputSplitterPatcher);
	preSplitter = new KpxOpChannelVolumeSplitter ("pre splitter", sendTaps);
	preSplitterPatcher = new KpxOpPatcher ("pre splitter patcher");
	addChild (preSplitterPatcher);
	postSplitter = new KpxOpChannelVuSplitter ("post splitter", sendTaps);
	postSplitterPatcher = new KpxOpPatcher ("post splitter patcher");
	addChild (postSplitterPatcher);
	outputSplitter = new KpxOpChannelVuSplitter ("output splitter", outputTaps);
	mainOutputPatcher = new KpxOpOutputSplitterPatcher ("main output patcher");
	addChild (mainOutputPatcher);
	// Named before the patcher joins a bus, which takes it with its senders.
	mixRecord = std::make_unique<KpxMixRecord> (*this);
	mainOutputPatcher->setMixRecord (mixRecord.get ());

	inputSplitterPatcher->setNext (preSplitterPatcher);
	preSplitterPatcher->setPrevious (inputSplitterPatcher);
	preSplitterPatcher->setNext (postSplitterPatcher);
	postSplitterPatcher->setPrevious (preSplitterPatcher);
	postSplitterPatcher->setNext (mainOutputPatcher);
	mainOutputPatcher->setPrevious (postSplitterPatcher);

	preSplitterPatcher->setInsert (preSplitter, false, true);
	postSplitterPatcher->setInsert (postSplitter, false, true);
	mainOutputPatcher->setOutputSplitter (outputSplitter);
	mainOutputPatcher->setInsert (panner, false, true);
	if (panner)
		panner->addDependent (this);

	setMeterPosition (kOutputMeter);
	preFaderInsertCount = inserts ? inserts->getPreFaderCount () : 0;
	watchFolders (true);
	setInputFilter (inputFilter);
	eqPosition = preFaderInsertCount;
	setEq (eq);
	setCompressor (compressor);
	if (preFaderInsertCount > 0)
		freezeIndex = preFaderInsertCount - 1;
	// Slots that hold a plug-in already (a channel made for a loaded
	// project) join the chain like one put in now.
	for (int32 i = 0; i < countOf (inserts); i++)
		if (IKpxChannelSlot* slot = inserts->getChannelSlot (i); slot && slot->getEffectOperator ())
			onInsertChanged (slot, false);
	refreshSendTable ();
	built = true;
}

KpxProcessChannel::~KpxProcessChannel ()
{
	KpxProcessRoot* root = getRoot ();
	if (KpxOperator* panner = mainOutputPatcher->getInsert ())
		panner->removeDependent (this);
	releaseChain ();
	watchFolders (false);
	source = nullptr;
	sourceBus = nullptr;
	outputPatchers.clear ();
	outputEffects.clear ();
	insertEffects.clear ();
	if (root)
		root->requestRebuild ();
}

void KpxProcessChannel::releaseChain ()
{
	// The panner's operator and the record part: what the record's held
	// tally counted moves onto the operator first.
	if (mixRecord)
		mixRecord->cutHeldTally ();
	// The slots keep their patchers: they leave the chain before it goes.
	for (int32 i = 0; i < countOf (inserts); i++)
		if (KpxOpPatcher* patcher = inserts->getChannelSlot (i)->getPatcher (); patcher && patcher->getParent () == this)
		{
			patcher->setInsert (nullptr, false, false);
			patcher->disconnectAll ();
		}
	insertEffects.clear ();
	removeAllChildren ();
	// The record goes with the channel: the patcher, which may outlive it,
	// stops naming it before it leaves its bus (the bus forgets it there).
	if (mainOutputPatcher)
		mainOutputPatcher->setMixRecord (nullptr);
	KpxOpPatcher* patchers[] = {inputSplitterPatcher, inputFilterPatcher, preSplitterPatcher, postSplitterPatcher,
	                            mainOutputPatcher,    eqPatcher,          compressorPatcher,  freezePatcher};
	for (KpxOpPatcher* patcher : patchers)
		if (patcher)
		{
			patcher->disconnectAll ();
			patcher->release ();
		}
	inputSplitterPatcher = inputFilterPatcher = preSplitterPatcher = postSplitterPatcher = nullptr;
	eqPatcher = compressorPatcher = freezePatcher = nullptr;
	mainOutputPatcher = nullptr;
	KpxOperator* operators[] = {inputSplitter,    preSplitter,       postSplitter,   outputSplitter,
	                            preListenPatcher, postListenPatcher, directOutPatcher};
	for (KpxOperator* op : operators)
		if (op)
			op->release ();
	inputSplitter = postSplitter = outputSplitter = nullptr;
	preSplitter = nullptr;
	preListenPatcher = postListenPatcher = directOutPatcher = nullptr;
	for (KpxOpOutputPatcher* patcher : sendPatchers)
		if (patcher)
			patcher->release ();
	sendPatchers.clear ();
	for (auto* list : {&outputSlotPatchers, &foldbackPatchers})
	{
		for (KpxOpOutputPatcher* patcher : *list)
			if (patcher)
				patcher->release ();
		list->clear ();
	}
}

KpxProcessChannel* KpxProcessChannel::clone () const
{
	return new KpxProcessChannel (nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, hasListenTaps,
	                              hasDirectOut);
}

void KpxProcessChannel::watchFolders (bool on)
{
	for (IKpxChannelSlotFolder* folder : {inserts, sends, outputs, foldbacks})
		for (int32 i = 0; folder && i < folder->count (); i++)
			folder->getChannelSlot (i)->watchSlot (this, on);
}

//------------------------------------------------------------------------
// Notifications
//------------------------------------------------------------------------

namespace {
thread_local const KpxSlotTelling* gTelling = nullptr;
} // namespace

KpxSlotTelling::KpxSlotTelling (const CmObject* sender, IKpxChannelSlot* slot)
: sender (sender), slot (slot), outer (gTelling)
{
	gTelling = this;
}

KpxSlotTelling::~KpxSlotTelling ()
{
	gTelling = outer;
}

IKpxChannelSlot* KpxSlotTelling::slotOf (const CmObject* sender)
{
	const KpxSlotTelling* telling = gTelling;
	return telling && sender && telling->sender == sender ? telling->slot : nullptr;
}

void KpxProcessChannel::updateFrom (CmObject* sender, int32 code)
{
	if (code == kPannerGone || code == kPannerChanged)
	{
		KpxOperator* panner = mainOutputPatcher->getInsert ();
		if (!panner || sender != panner)
			return;
		setMainOutputOperator (nullptr);
		if (code == kPannerChanged && panner->isTypeOf (KpxOpEffect::kFClassName))
			setMainOutputOperator (panner);
		return;
	}
	IKpxChannelSlot* slot = KpxSlotTelling::slotOf (sender);
	if (!slot)
		slot = dynamic_cast<IKpxChannelSlot*> (sender);
	IKpxChannelSlotFolder* folder = slot ? slot->getChannelFolder () : nullptr;
	if (!folder || (folder != inserts && folder != sends && folder != outputs && folder != foldbacks))
		return;
	bool isOutput = folder == outputs;
	bool isInsert = folder == inserts;
	switch (code)
	{
		case kSlotGone:
			// A slot going away takes its patcher out of the chain first.
			if (isInsert)
				onInsertChanged (slot, true);
			break;
		case ASlotChange::kTapTarget:
			if (!isInsert)
				isOutput ? connectOutput (slot) : connectSend (slot);
			break;
		case ASlotChange::kTapOperator:
			if (!isInsert)
			{
				isOutput ? updateOutputOperator (slot) : updateSendOperator (slot);
				if (owner)
					owner->tapPannerChanged (slot);
			}
			break;
		case ASlotChange::kPrePost:
			if (!isInsert && !isOutput)
				moveSendTap (slot);
			break;
		case ASlotChange::kBypassChanged:
			if (!isInsert)
				break;
			[[fallthrough]];
		case ASlotChange::kSwitchedOn:
		case ASlotChange::kSwitchedOff:
			if (!isInsert)
			{
				setTapEnabled (slot, code == ASlotChange::kSwitchedOn);
				if (folder == sends && owner)
					owner->sendRouteChanged (slot->getIndex ());
			}
			else if (slot->getPatcher () && slot->getPatcher ()->getParent () == this && beginEdit ())
			{
				if (syncInsertEnabled (slot))
					refreshBuffers ();
				endEdit ();
			}
			break;
		case ASlotChange::kLevel:
			if (!isInsert && !isOutput)
				setSendLevel (slot, slot->getLevel ());
			break;
		case ASlotChange::kPluginAssigned:
		case ASlotChange::kPluginRemoved:
			if (isInsert)
				onInsertChanged (slot, code == ASlotChange::kPluginRemoved);
			break;
		case ASlotChange::kActiveChanging:
			if (isInsert)
				onInsertBypassChanged (slot);
			break;
		case ASlotChange::kChangeDone:
			if (isInsert && isEditing () && syncInsertEnabled (slot))
				refreshBuffers ();
			updateSilenceTail ();
			// Closes the edit a 1009 opened; a plain latency change opened none.
			if (isEditing ())
				endEdit ();
			checkLatency ();
			break;
		case ASlotChange::kBusesChanging:
			// The edit stays open until the plug-in's 1013 arrives.
			if (isInsert && beginEdit ())
				if (KpxOpPatcher* patcher = slot->getPatcher ())
					patcher->setInsert (nullptr, false, true);
			break;
		case ASlotChange::kArrangementChanged:
			if (isInsert)
				onInsertArrangementChanged (slot);
			break;
		case ASlotChange::kRoutingChanged:
			if (isInsert && beginEdit ())
			{
				if (KpxOpPatcher* patcher = slot->getPatcher ())
					patcher->rebuildRouting ();
				refreshBuffers ();
				endEdit ();
			}
			break;
		default: break;
	}
}

void KpxProcessChannel::onInsertChanged (IKpxChannelSlot* slot, bool removed)
{
	KpxOpPatcher* patcher = inserts && slot ? slot->getPatcher () : nullptr;
	if (!patcher)
		return;
	KpxOpEffect* effect = removed ? nullptr : slot->getEffectOperator ();
	const bool linked = patcher->getParent () == this;
	if (!effect && !linked)
		return;
	// Main thread, inside the unit's edit: the audio thread runs the chain
	// before or after the change, never through it.
	const int32 before = getLatency ();
	if (!beginEdit ())
		return;
	bool installed = false;
	if (effect)
	{
		if (KpxOpPatcher* anchor = findInsertAnchor (slot->getIndex ()))
		{
			patcher->setEnabled (true);
			linkPatcherAfter (patcher, anchor, anchor->getNext ());
			addChild (patcher);
			// The speakers the slot asks of its plug-in, fitted as it goes in.
			slot->applyRequestedArrangements ();
			patcher->setInsert (effect, false, true);
			syncInsertEnabled (slot);
			patcher->notifyChanged ();
			installed = true;
		}
	}
	else
	{
		patcher->setInsert (nullptr, false, false);
		unlinkPatcher (patcher);
		removeChild (patcher);
	}
	rebuildInsertEffectList ();
	endChainEdit (before, installed);
}

bool KpxProcessChannel::syncInsertEnabled (IKpxChannelSlot* slot)
{
	KpxOpPatcher* patcher = slot ? slot->getPatcher () : nullptr;
	if (!patcher || patcher->getParent () != this || !patcher->getInsert ())
		return false;
	KpxOpEffect* effect = slot->getEffectOperator ();
	// The slot's own on and bypass switches bypass its plug-in as the
	// operator's does.
	const bool runs = slot->isActive () && slot->isOn () && !slot->isBypassed () && effect && effect->isEnabled () &&
	                  effect->isActive ();
	if (runs == patcher->isEnabled ())
		return false;
	patcher->setEnabled (runs);
	patcher->rebuildRouting ();
	rebuildInsertEffectList ();
	return true;
}

void KpxProcessChannel::onInsertBypassChanged (IKpxChannelSlot* slot)
{
	// The edit the 1009 announces is opened here so that the 1010 that
	// follows closes it (and lets the patcher follow once more).
	if (beginEdit () && syncInsertEnabled (slot))
		refreshBuffers ();
}

void KpxProcessChannel::onInsertArrangementChanged (IKpxChannelSlot* slot)
{
	// Closes the edit a 1012 opened (re-inserting the plug-in with its new
	// buses is the chain edits' job).
	if (!isEditing ())
		return;
	refreshBuffers ();
	updateSilenceTail ();
	endEdit ();
	checkLatency ();
}

int32 KpxProcessChannel::tapOfSlot (const IKpxChannelSlot* slot) const
{
	if (!slot)
		return -1;
	if (slot->getChannelFolder () == sends || slot->getChannelFolder () == outputs)
		return slot->getIndex ();
	if (slot->getChannelFolder () == foldbacks)
		return countOf (sends) + slot->getIndex ();
	return -1;
}

void KpxProcessChannel::setTapEnabled (IKpxChannelSlot* slot, bool on)
{
	int32 tap = tapOfSlot (slot);
	if (tap < 0)
		return;
	if (slot->getChannelFolder () == outputs)
		outputSplitter->setTapEnabled (tap, on);
	else
	{
		// A send is connected to one of the two splitters; the other ignores the switch.
		preSplitter->setTapEnabled (tap, on);
		postSplitter->setTapEnabled (tap, on);
	}
}

void KpxProcessChannel::setSendLevel (IKpxChannelSlot* slot, float level)
{
	int32 tap = tapOfSlot (slot);
	if (tap < 0 || slot->getChannelFolder () == outputs)
		return;
	const float gain = slot->getChannelFolder () == sends || slot->getChannelFolder () == foldbacks ? getSendPanGain (tap) : 1.f;
	preSplitter->setTapLevel (tap, level * gain);
	postSplitter->setTapLevel (tap, level * gain);
}

float KpxProcessChannel::getSendPanGain (int32 index) const
{
	// A mono send (or studio send) spread onto a stereo bus pans at the
	// centre under the law (without a panner it has no pan position of its
	// own). Wider buses keep the unity spread: their panning is a surround
	// panner's. The spread flag first: the automation asks this for every
	// send every block, and a send that is not spread needs neither its
	// patcher nor the patcher's shape.
	if (index < 0 || size_t (index) >= sendSpread.size () || !sendSpread[size_t (index)])
		return 1.f;
	KpxOpOutputPatcher* patcher = sendTapPatcher (index);
	if (!patcher || patcher->getArrangement ().countSpeakers () != 2)
		return 1.f;
	return KpxPanLaw::centreGain (sendPanLaw);
}

KpxOpOutputPatcher* KpxProcessChannel::sendTapPatcher (int32 tap) const
{
	const int32 sendCount = countOf (sends);
	const std::vector<KpxOpOutputPatcher*>& list = tap < sendCount ? sendPatchers : foldbackPatchers;
	const int32 index = tap < sendCount ? tap : tap - sendCount;
	return tap >= 0 && size_t (index) < list.size () ? list[size_t (index)] : nullptr;
}

IKpxChannelSlot* KpxProcessChannel::sendTapSlot (int32 tap) const
{
	const int32 sendCount = countOf (sends);
	IKpxChannelSlotFolder* folder = tap < sendCount ? sends : foldbacks;
	return tap >= 0 && folder ? folder->getChannelSlot (tap < sendCount ? tap : tap - sendCount) : nullptr;
}

void KpxProcessChannel::setSendPanLaw (int32 law)
{
	sendPanLaw = KpxPanLaw::isValid (law) ? law : 0;
	for (int32 i = 0; i < countOf (sends) + countOf (foldbacks) && i < postSplitter->getTapCount (); i++)
		if (IKpxChannelSlot* slot = sendTapSlot (i))
			setSendLevel (slot, slot->getLevel ());
	refreshSendTable ();
}

void KpxProcessChannel::refreshSendTable ()
{
	sendTable.refresh ([this] (int32 index, KpxSendTable::Entry& entry) {
		if (index >= preSplitter->getTapCount ())
			return;
		const KpxOpChannelSplitter::TapStore store = sendSplitterOf (index)->getTapStore (index);
		entry.request = store.request;
		entry.counter = store.counter;
		entry.switchable = store.switchable;
		entry.panGain = getSendPanGain (index);
	});
}

void KpxProcessChannel::checkLatency ()
{
	int32 now = getLatency ();
	if (now == latency)
		return;
	latency = now;
	if (KpxProcessRoot* root = getRoot ())
		root->requestRebuild ();
}

//------------------------------------------------------------------------
// Node operations
//------------------------------------------------------------------------

void KpxProcessChannel::setBlockSize (int32 newBlockSize, int32 newSliceSize)
{
	blockReciprocal = newBlockSize > 0 ? 1.0 / newBlockSize : 0.0;
	KpxProcessUnit::setBlockSize (newBlockSize, newSliceSize);
	// Patchers that are not in the tree yet take the sizes when they join it.
	for (KpxOpOutputPatcher* patcher : {preListenPatcher, postListenPatcher, directOutPatcher})
		if (patcher && !patcher->getParent ())
			patcher->setBlockSize (newBlockSize, newSliceSize);
	for (const auto* list : {&sendPatchers, &outputSlotPatchers, &foldbackPatchers})
		for (KpxOpOutputPatcher* patcher : *list)
			if (patcher && !patcher->getParent ())
				patcher->setBlockSize (newBlockSize, newSliceSize);
	// The tail counts blocks: a new length gives a new count.
	if (built)
		updateSilenceTail ();
}

KpxOpPatcher* KpxProcessChannel::walkStart () const
{
	return frozen && freezePatcher ? freezePatcher : inputSplitterPatcher;
}

void KpxProcessChannel::suspend ()
{
	if (isSuspended ())
		return;
	if (isEnabled ())
	{
		if (frozen && freezePatcher)
			freezePatcher->suspend ();
		else if (source)
			source->suspend ();
		if (!operatorsSuspended)
			suspendOperators ();
	}
	suspended.store (1, std::memory_order_release);
}

void KpxProcessChannel::resume ()
{
	if (!isSuspended ())
		return;
	if (buffersDirty)
		refreshBuffers ();
	// A graph edit may have reshaped a send's bus (its pan gain follows).
	refreshSendTable ();
	if (isEnabled ())
	{
		if (frozen && freezePatcher)
			freezePatcher->resume ();
		else if (source)
			source->resume ();
		if (operatorsSuspended)
			resumeOperators ();
	}
	// The make-up changes only while no block runs: inside an edit of the
	// unit or of the graph, both of which end here.
	const bool clean = !buffersDirty && isEnabled ();
	leanChain.store (clean && findLeanChain (LeanForm::kHeard), std::memory_order_relaxed);
	unheardChain.store (clean && findLeanChain (LeanForm::kUnheard), std::memory_order_relaxed);
	leanToMainOutput.store (clean && !leanChain.load (std::memory_order_relaxed) &&
	                            findLeanChain (LeanForm::kToMainOutput),
	                        std::memory_order_relaxed);
	leanToPostSplitter.store (clean && !leanChain.load (std::memory_order_relaxed) &&
	                              !leanToMainOutput.load (std::memory_order_relaxed) &&
	                              findLeanChain (LeanForm::kToPostSplitter),
	                          std::memory_order_relaxed);
	plainMainOutput.store (leanToMainOutput.load (std::memory_order_relaxed) &&
	                           mainOutputPatcher->getOutputSplitter () == outputSplitter &&
	                           !mainOutputPatcher->getOutputDelayOperator () && outputSplitter->passesUnchanged (),
	                       std::memory_order_relaxed);
	restHeld = false;
	auto* restingInsert = FCast<KpxOpEffect> (mainOutputPatcher->getInsert ());
	restingMainOutput.store (plainMainOutput.load (std::memory_order_relaxed) && restingInsert &&
	                             outputEffects.size () == 1 && outputEffects[0] == restingInsert &&
	                             !restingInsert->hasSideChainBuses () && restingInsert->getInputChannels () == 2 &&
	                             restingInsert->getOutputChannels () == 2 && inputSplitter->getInputChannels () == 2 &&
	                             outputSplitter->getInputChannels () == 2 && !outputSplitter->getSendPass () &&
	                             inputSplitter->feedsWithoutOverlap (*outputSplitter),
	                         std::memory_order_relaxed);
	// Which splitters have a connected tap whose send automation a block
	// runs: the blocks of the others never walk their tap tables (a line
	// per table and channel, most of the walk's misses for a track heard
	// without a send).
	tapAutomation.store (uint8 ((hasConnectedTap (preSplitter) ? 1 : 0) | (hasConnectedTap (postSplitter) ? 2 : 0)),
	                     std::memory_order_relaxed);
	updatePrefetchLines ();
	suspended.store (0, std::memory_order_release);
}

void KpxProcessChannel::collectPrefetchLines ()
{
	// What the lean pass reads: the channel, its source and the splitters
	// (with their tables and samples), the main output patcher and the
	// automation; the walk reads more, but it starts with these.
	addPrefetchLines (reinterpret_cast<const char*> (this) + 512, 512);
	addPrefetchLines (outputPatchers.data (), sizeof (KpxOpOutputPatcher*) * outputPatchers.size ());
	addPrefetchLines (automation, 64);
	if (automation)
		addPrefetchLines (automation->getBlockWords (), 16);
	// Of the pre splitter, and of the post splitter where its taps send,
	// the lines their blocks read (nameWalkLines), in the order the block
	// meets them; the pre splitter's first 512 bytes, named before, held
	// mostly lines no block reads and left the post splitter out.
	auto name = [this] (const void* address, size_t bytes) { addPrefetchLines (address, bytes); };
	preSplitter->nameWalkLines (name);
	if (hasConnectedTap (postSplitter))
		postSplitter->nameWalkLines (name);
	// The unheard pass never touches the outputs: their lines would only
	// push out lines of the units after it.
	const bool unheard = unheardChain.load (std::memory_order_relaxed) && outputPatchers.empty ();
	for (const KpxOperator* op : std::initializer_list<const KpxOperator*> {
	         source, inputSplitter, unheard ? nullptr : outputSplitter, unheard ? nullptr : mainOutputPatcher})
		if (op)
			op->collectPrefetchLines (*this);
}

bool KpxProcessChannel::findLeanChain (LeanForm form) const
{
	// Up to the main output, the main output's own effects (the panner, a
	// tap's) run in its block.
	const bool unheard = form == LeanForm::kUnheard;
	const bool toPostSplitter = form == LeanForm::kToPostSplitter;
	// Up to the post splitter the main output's block is its own as well.
	const bool toMainOutput = form == LeanForm::kToMainOutput || toPostSplitter;
	if (!built || frozen || freezePatcher || !insertEffects.empty () || (!toMainOutput && !outputEffects.empty ()))
		return false;
	// The skeleton: input splitter, pre splitter, post splitter, main
	// output, nothing linked between them and nothing routed on the way;
	// between them only the channel's own stages (input filter, equaliser,
	// compressor) whose effects may pass every sample through (whether
	// they do is looked at every block, stagesPassThrough).
	auto linkedPlainly = [] (const KpxOpPatcher* patcher) {
		return patcher->countMergers () == 0 && !patcher->getInputDelay () && patcher->getPrevious () &&
		       patcher->getPrevious ()->countSplitters () == 0;
	};
	if (walkStart () != inputSplitterPatcher)
		return false;
	const KpxOpPatcher* patcher = inputSplitterPatcher->getNext ();
	const std::pair<KpxOpPatcher*, KpxOperator*> skeleton[] = {{preSplitterPatcher, preSplitter},
	                                                            {postSplitterPatcher, postSplitter},
	                                                            {mainOutputPatcher, nullptr}};
	for (const auto& [stage, insert] : skeleton)
	{
		for (; patcher && patcher != stage; patcher = patcher->getNext ())
		{
			if (patcher != inputFilterPatcher && patcher != eqPatcher && patcher != compressorPatcher)
				return false;
			auto* effect = FCast<KpxOpEffect> (patcher->getInsert ());
			if (!effect || !linkedPlainly (patcher) || effect->getDelay () != 0 ||
			    effect->getInputChannels () != inputSplitter->getInputChannels () ||
			    effect->getOutputChannels () != inputSplitter->getInputChannels ())
				return false;
		}
		if (patcher != stage || !stage->isEnabled () ||
		    (stage->getInsert () != insert && !(toMainOutput && stage == mainOutputPatcher)) || !linkedPlainly (stage))
			return false;
		patcher = patcher->getNext ();
	}
	const int32 chain = inputSplitter->getInputChannels ();
	if (toPostSplitter)
	{
		// The main output patcher last; the input and pre splitters pass
		// their block unchanged, the post splitter takes it whole into its
		// input and runs its own block (its taps, meter and outputs as they
		// are), as the main output patcher does after it.
		if (patcher)
			return false;
		for (const KpxOpChannelSplitter* splitter :
		     std::initializer_list<const KpxOpChannelSplitter*> {inputSplitter, preSplitter})
			if (!splitter->passesUnchanged () || splitter->getInputChannels () != chain)
				return false;
		return postSplitter->takesWholeInput (chain) && inputSplitter->feedsInputWithoutOverlap (*postSplitter);
	}
	if (toMainOutput)
	{
		// The main output patcher last in the chain (it runs its own block);
		// the splitters before it pass their block unchanged.
		if (patcher)
			return false;
		for (const KpxOpChannelSplitter* splitter :
		     std::initializer_list<const KpxOpChannelSplitter*> {inputSplitter, preSplitter, postSplitter})
			if (!splitter->passesUnchanged () || splitter->getInputChannels () != chain)
				return false;
		return inputSplitter->feedsWithoutOverlap (*postSplitter);
	}
	if (mainOutputPatcher->getOutputSplitter () != outputSplitter || mainOutputPatcher->getOutputDelayOperator ())
		return false;
	// Unheard, nothing is written: every channel resolved and live, no tap.
	// Heard, the output splitter may have channels beyond the chain's that
	// are not live (a mono chain into a stereo output): the pass clears
	// them as the walk does.
	for (const KpxOpChannelSplitter* splitter :
	     std::initializer_list<const KpxOpChannelSplitter*> {inputSplitter, preSplitter, postSplitter})
		if (!(unheard ? splitter->carriesUnchanged () : splitter->passesUnchanged ()) ||
		    splitter->getInputChannels () != chain)
			return false;
	if (unheard)
		return outputSplitter->carriesUnchanged () && outputSplitter->getInputChannels () == chain;
	const bool extends = outputSplitter->getInputChannels () > chain;
	if (!(extends ? outputSplitter->extendsUnchanged (chain) : outputSplitter->passesUnchanged ()) ||
	    outputSplitter->getInputChannels () < chain)
		return false;
	return inputSplitter->feedsWithoutOverlap (*outputSplitter);
}

bool KpxProcessChannel::stagesPassThrough () const
{
	// The lean chain admits only stage patchers with effects (findLeanChain).
	for (const KpxOpPatcher* stage : {inputFilterPatcher, eqPatcher, compressorPatcher})
		if (stage && stage->isEnabled () && !static_cast<const KpxOpEffect*> (stage->getInsert ())->isPassingThrough ())
			return false;
	return true;
}

void KpxProcessChannel::suspendOperators ()
{
	KpxOpPatcher* start = walkStart ();
	if (start == inputSplitterPatcher)
	{
		inputSplitter->suspend ();
		inputSplitterPatcher->suspend ();
	}
	for (KpxOpPatcher* patcher = start->getNext (); patcher; patcher = patcher->getNext ())
		patcher->suspend ();
	operatorsSuspended = true;
}

void KpxProcessChannel::resumeOperators ()
{
	KpxOpPatcher* start = walkStart ();
	if (start == inputSplitterPatcher)
	{
		inputSplitter->resume ();
		inputSplitterPatcher->resume ();
	}
	for (KpxOpPatcher* patcher = start->getNext (); patcher; patcher = patcher->getNext ())
		patcher->resume ();
	operatorsSuspended = false;
}

bool KpxProcessChannel::enterBlockWork ()
{
	return enterUnitWork (working);
}

void KpxProcessChannel::noteMissedBlock ()
{
	// The targets were due a block from this channel: it is lost, not silent,
	// and a bus that keeps its blocks must know.
	for (KpxOpOutputPatcher* patcher : outputPatchers)
		patcher->noteMissed (patcher->getBlockPosition ());
}

void KpxProcessChannel::leaveBlockWork ()
{
	working.store (0, std::memory_order_release);
}

void KpxProcessChannel::fadeIn ()
{
	if (!enterBlockWork ())
		return;
	KpxProcessUnit::fadeIn ();
	leaveBlockWork ();
}

void KpxProcessChannel::fadeOut ()
{
	if (!enterBlockWork ())
		return;
	KpxProcessUnit::fadeOut ();
	leaveBlockWork ();
}

bool KpxProcessChannel::assignBuffers (KpxBufferPool* pool)
{
	if (source)
		source->resolveBuffers (pool);
	inputSplitter->resolveBuffers (pool);
	for (KpxOpPatcher* patcher = inputSplitterPatcher; patcher; patcher = patcher->getNext ())
		patcher->resolveBuffers (pool);
	return true;
}

//------------------------------------------------------------------------
// One block
//------------------------------------------------------------------------

bool KpxProcessChannel::isReady ()
{
	return KpxOpOutputPatcher::acknowledgeAllRead (outputPatchers);
}

bool KpxProcessChannel::isDrained ()
{
	// A block still running (a worker may run one behind the callback) is
	// not drained either.
	// The send pass runs the post splitter's taps after the block: until
	// it took them the splitter is not to be edited either.
	return working.load (std::memory_order_seq_cst) == 0 && !(postSplitter && postSplitter->isPassDue ()) &&
	       KpxOpOutputPatcher::allRead (outputPatchers);
}

void KpxProcessChannel::attach (KpxProcessNode* root)
{
	KpxProcessUnit::attach (root);
	if (KpxProcessRoot* processRoot = root ? root->asProcessRoot () : nullptr)
		KpxProcessSendPass::install (*processRoot);
}

bool KpxProcessChannel::process ()
{
	bool wroteStraight = false;
	return runBlock (nullptr, wroteStraight);
}

KpxProcessUnit* KpxProcessChannel::findStraightPartner () const
{
	KpxOpBus* target = mainOutputPatcher ? mainOutputPatcher->getTarget () : nullptr;
	auto* unit = target ? FCast<KpxProcessRecorder> (target->findProcessUnit ()) : nullptr;
	KpxOpRecorder* recorder = unit ? unit->getRecorder () : nullptr;
	if (!recorder || recorder != target || !recorder->takesStraightFrom (mainOutputPatcher))
		return nullptr;
	return unit;
}

KpxCompactStep* KpxProcessChannel::getCompactStep (KpxProcessUnit& partner)
{
	auto* bus = FCast<KpxOpTiroxInputBus> (source);
	auto* unit = FCast<KpxProcessRecorder> (&partner);
	if (!bus || !unit || sourceBus != bus)
		return nullptr;
	if (!recordStep)
		recordStep = std::make_unique<KpxInputRecordStep> (*this);
	recordStep->bind (*unit, *bus);
	return recordStep.get ();
}

int32 KpxProcessChannel::collectMeteredPeaks (std::atomic<float>** peaks, int32 count) const
{
	int32 found = 0;
	for (KpxOpChannelVuSplitter* meter : {inputSplitter, postSplitter, outputSplitter})
		if (std::atomic<float>* peak = found < count ? meter->findMeteredPeak (0) : nullptr)
			peaks[found++] = peak;
	return found;
}

int64 KpxProcessChannel::countUnheardBlocks () const
{
	return unheardBlocks.load (std::memory_order_relaxed);
}

int64 KpxProcessChannel::countCompactBlocks () const
{
	return recordStep ? recordStep->countBlocks () : 0;
}

int64 KpxProcessChannel::countDeferredBlocks () const
{
	return recordStep ? recordStep->countDeferredBlocks () : 0;
}

int64 KpxProcessChannel::countLeanBlocks () const
{
	return leanBlocks.load (std::memory_order_relaxed) + countCompactBlocks () + countMixedBlocks ();
}

int64 KpxProcessChannel::countScaledBlocks () const
{
	return scaledBlocks.load (std::memory_order_relaxed) + (mixRecord ? mixRecord->countScaledBlocks () : 0);
}

int64 KpxProcessChannel::countMixedBlocks () const
{
	return mixRecord ? mixRecord->countBlocks () : 0;
}

int64 KpxProcessChannel::countHeldBlocks () const
{
	return mixRecord ? mixRecord->countHeldBlocks () : 0;
}

int64 KpxProcessChannel::countSilentMixedBlocks () const
{
	return mixRecord ? mixRecord->countSilentBlocks () : 0;
}

int64 KpxProcessChannel::countLeasedMixedBlocks () const
{
	return mixRecord ? mixRecord->countLeasedBlocks () : 0;
}

int64 KpxProcessChannel::countFramesLeasedMixedBlocks () const
{
	return mixRecord ? mixRecord->countFramesLeasedBlocks () : 0;
}

int64 KpxProcessChannel::countPassMixedBlocks () const
{
	return mixRecord ? mixRecord->countPassBlocks () : 0;
}

int64 KpxProcessChannel::countGroupedMixedBlocks () const
{
	return mixRecord ? mixRecord->countGroupedBlocks () : 0;
}

KpxCompactStep* KpxProcessChannel::getOwnCompactStep ()
{
	return mixRecord && FCast<KpxOpTrack> (source) ? mixRecord.get () : nullptr;
}

int64 KpxProcessChannel::countStraightBlocks () const
{
	return straightBlocks.load (std::memory_order_relaxed) + countCompactBlocks ();
}

void KpxProcessChannel::processWith (KpxProcessUnit& partner)
{
	// The partner is the recorder unit findStraightPartner named when the
	// steps were built (the graph has not changed since).
	auto& unit = static_cast<KpxProcessRecorder&> (partner);
	KpxOpRecorder* straight = unit.enterStraightBlock ();
	bool wroteStraight = false;
	runBlock (straight, wroteStraight);
	if (straight)
		unit.leaveStraightBlock ();
	if (!wroteStraight)
		partner.process ();
}

bool KpxProcessChannel::runBlock (KpxOpRecorder* straight, bool& wroteStraight)
{
	compactBlock = false;
	mixForm = false;
	handedForm = false;
	// Whether the mix record's step permitted this block to be handed
	// straight to the bus (taken for this block alone).
	const bool handed = handedPermit;
	handedPermit = false;
	if (mixRecord)
		mixRecord->disarm ();
	if (!enterBlockWork ())
	{
		if (isReady ())
			setBusy (false);
		noteMissedBlock ();
		return false;
	}
	struct Leave
	{
		KpxProcessChannel* channel;
		~Leave () { channel->leaveBlockWork (); }
	} leave {this};
	// A target that has not read our last block yet: write into the next set.
	const bool ready = isReady ();
	if (!ready && bufferCount > 0)
		setBufferIndex ((bufferIndex + 1) & (bufferCount - 1));
	bool updatePending = automation && automation->takeAutomationUpdate ();

	if (frozen && freezePatcher)
	{
		freezePatcher->process ();
		KpxOperator* player = freezePatcher->getInsert ();
		KpxOpBus* playerBus = asBus (player);
		const bool signal = playerBus ? playerBus->exceedsLevel (kSilenceThreshold) : player != nullptr;
		return runAfterSource (signal, false, ready, updatePending, straight, wroteStraight);
	}
	if (source)
		return runSourced (source->process (), handed, ready, updatePending, straight, wroteStraight);
	return runAfterSource (false, false, ready, updatePending, straight, wroteStraight);
}

bool KpxProcessChannel::runSourced (bool played, bool handed, bool ready, bool updatePending,
                                    KpxOpRecorder* straight, bool& wroteStraight)
{
	// A source that is no bus cannot be measured: it always counts as a
	// signal. A steady block its mix record permitted goes straight to the
	// bus from here (runHandedBlock: the look, the meters and the
	// hand-over, or nothing at all).
	bool signal = false;
	if (played)
	{
		if (handed && runHandedBlock (ready, updatePending))
			return true;
		signal = sourceBus ? sourceBus->exceedsLevel (kSilenceThreshold) : true;
	}
	// A sender of the source missed its block: what this block would carry
	// is not what came in, so the targets learn it is lost.
	if (sourceBus && sourceBus->countMissedSenders () > 0)
	{
		noteMissedBlock ();
		return false;
	}
	return runAfterSource (signal, true, ready, updatePending, straight, wroteStraight);
}

bool KpxProcessChannel::runAfterSource (bool signal, bool sourceRan, bool ready, bool updatePending,
                                        KpxOpRecorder* straight, bool& wroteStraight)
{
	const bool silenceSetting = isSilenceFlagsActive ();
	if (signal)
		silentBlockCount = 0;
	else
	{
		if (!cannotSkip && silenceSetting && silentBlockCount >= silenceTailBlocks && !updatePending)
		{
			if (!operatorsSuspended)
				suspendOperators ();
			for (KpxOpEffect* effect : insertEffects)
				effect->flushParameters ();
			for (KpxOpEffect* effect : outputEffects)
				effect->flushParameters ();
			return false;
		}
		if (silentBlockCount < silenceTailBlocks)
			silentBlockCount++;
	}
	// A silent source's block is cleared before anything reads it; an
	// unheard block reads none of it (below).
	bool uncleared = !signal && sourceRan && sourceBus;

	// The unheard pass: a channel whose outputs reach nobody (no main
	// output, send, tap, listen or direct output connected: outputPatchers
	// lists every patcher with a target) and whose chain is neutral in its
	// make-up (no insert, panner or output delay; its stages passing
	// through) gives nothing anyone hears but its meters. Its block is the
	// source's (which keeps its own state: monitoring, fades, the disk's
	// position) and the peaks of that block on the meters that show it:
	// every meter at unity gain, else only the input meter, the fader
	// settled where the walk's block would leave it. The samples of every
	// meter are the walk's by construction (the same kernel on the same
	// block). Anything else (the fader off unity with a meter after it,
	// automation, an output connected, an edit of the make-up, which ends in
	// resume) runs the walk at the next block. A silent block (an armed
	// track that does not monitor and plays nothing there) is not even
	// cleared or metered: its peaks are 0, which raise no meter (peaks are
	// never below +0), and nobody reads its samples. No allocation, no
	// lock, no system call.
	if (outputPatchers.empty () && unheardChain.load (std::memory_order_relaxed) && !frozen &&
	    !(automation && (updatePending || automation->isAutomationActive ())) && stagesPassThrough ())
	{
		KpxProcessRoot* root = getRoot ();
		const bool unity = preSplitter->isUnity ();
		if ((!root || root->hasUnheardPass ()) &&
		    (unity || (!postSplitter->metersEveryChannel () && !outputSplitter->metersEveryChannel ())))
		{
			if (operatorsSuspended)
				resumeOperators ();
			KpxOpChannelVuSplitter* const meters[] = {inputSplitter, unity ? postSplitter : nullptr,
			                                          unity ? outputSplitter : nullptr};
			if (inputSplitter->meterStraight (meters, signal ? 3 : 0))
			{
				preSplitter->settle ();
				unheardBlocks.store (unheardBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
				return true;
			}
		}
	}
	if (uncleared)
		sourceBus->clearOutputs ();

	// The lean pass: a chain neutral in its make-up and without automation
	// gives its input times the fader; it goes straight from the input
	// splitter's input into the main output, metered on the way (what the
	// walk gives, without touching the stages between): at unity a copy, off
	// unity (a gain, its glide, the mute) the fader's own kernel with the
	// meters before it on the input and those after it on the output. Any
	// change leaves it at the next block: an edit of the make-up ends in
	// resume, the automation and the channel's stages (passing through while
	// their devices are neutral or bypassed) are looked at here.
	if (isLeanChain () && !frozen && !(automation && (updatePending || automation->isAutomationActive ())) &&
	    stagesPassThrough ())
	{
		if (operatorsSuspended)
			resumeOperators ();
		if (runLeanBlock (straight, wroteStraight, signal, ready))
			return true;
	}
	// The lean pass up to the main output: a chain neutral in its make-up
	// but for what its main output holds (the panner a channel into two or
	// more speakers carries, an output delay, the output splitter's taps)
	// goes as the lean pass does into the post splitter's output, metered
	// before and after the fader; the main output patcher then runs its own
	// block as the walk's last step, and the output effects flush their
	// parameters as after the walk. A block the silence flags mark walks
	// (the flag passes through every patcher there).
	else if (isLeanToMainOutput () && !frozen &&
	         !(automation && (updatePending || automation->isAutomationActive ())) && (signal || !silenceSetting) &&
	         stagesPassThrough ())
	{
		if (operatorsSuspended)
			resumeOperators ();
		if (runLeanToMainOutput (signal, ready))
			return true;
	}
	// The lean pass up to the post splitter: a chain neutral in its make-up
	// up to the post splitter, whose taps feed sends (every track of the
	// live program carries itself into the stereo mix by its first send),
	// goes as the lean pass does into the post splitter's input, the input
	// meter before the fader; the post splitter and the main output
	// patcher then run their own blocks as the walk's last two steps, after
	// the send automation the walk runs first. A block the silence flags
	// mark walks, as above.
	else if (isLeanToPostSplitter () && !frozen &&
	         !(automation && (updatePending || automation->isAutomationActive ())) && (signal || !silenceSetting) &&
	         stagesPassThrough () && runLeanToPostSplitter (uncleared))
		return true;
	return runWalk (signal, silenceSetting, updatePending);
}

bool KpxProcessChannel::runLeanToPostSplitter (bool cleared)
{
	// No allocation, no lock, no system call. The walk's steps in its
	// order: the automation (the channel's is neither active nor pending
	// here, so of it only the sends' runs), the operators resumed, then the
	// blocks. Nothing has run when a buffer set is not resolved: the walk
	// then runs from the start.
	if (!inputSplitter->hasBufferSet () || !preSplitter->hasBufferSet () || !postSplitter->hasBufferSet ())
		return false;
	runBlockAutomation (false);
	if (operatorsSuspended)
		resumeOperators ();
	const bool unity = preSplitter->isUnity ();
	KpxOpChannelVuSplitter* const meters[] = {inputSplitter};
	if (!(unity ? inputSplitter->passStraightToInput (*postSplitter, meters, 1)
	            : inputSplitter->passScaledToInput (*postSplitter, *preSplitter, meters, 1)))
		return false;
	// The source cleared for silence and copied at unity: the post
	// splitter's input is +0 throughout, which its taps' consumers may take
	// without a look (KpxKnownZero).
	postSplitter->setInputZero (cleared && unity);
	postSplitterPatcher->process ();
	postSplitter->setInputZero (false);
	mainOutputPatcher->process ();
	for (KpxOpEffect* effect : outputEffects)
		effect->flushParameters ();
	leanBlocks.store (leanBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	postSplitterBlocks.store (postSplitterBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	if (!unity)
		scaledBlocks.store (scaledBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	return true;
}

namespace {

std::atomic<bool> sRestingPanners {true};
std::atomic<bool> sHandedBlocks {true};
std::atomic<bool> sHandedSteps {true};

} // namespace

void KpxProcessChannel::setHandedSteps (bool on)
{
	sHandedSteps.store (on, std::memory_order_relaxed);
}

bool KpxProcessChannel::isHandedSteps ()
{
	return sHandedSteps.load (std::memory_order_relaxed);
}

bool KpxProcessChannel::runHandedStep (int64 position)
{
	// runBlock's block from its mix record's step, as runBlock runs it up
	// to its source's block: nothing of the unit's entry or of its track's
	// block but what a handed block asks. Before the source plays, what
	// would have runBlock play it otherwise or not at all: an edit under
	// way (the root's position is the unit's, the steps running alone), a
	// target that has not read the last block (runBlock writes into the
	// next buffer set then), a freeze. The track plays as its block plays
	// it (readFromDisk, with no monitoring, hold or fade in force or
	// asked; else its whole block). A block that is then not handed goes
	// on from the source's block as runBlock goes, inside the unit's work.
	// No allocation, no lock, no system call.
	if (!sHandedSteps.load (std::memory_order_relaxed) || !sHandedBlocks.load (std::memory_order_relaxed) || frozen ||
	    !isEditOver (position) || !isReady ())
		return false;
	compactBlock = false;
	mixForm = false;
	handedForm = false;
	handedPermit = false;
	const bool updatePending = automation && automation->takeAutomationUpdate ();
	auto* const track = static_cast<KpxOpTrack*> (source);
	const bool played = track->playsPlainly () ? track->readFromDisk () : track->process ();
	if (played && runHandedBlock (true, updatePending))
	{
		handedSteps.store (handedSteps.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
		return true;
	}
	// The rest of runBlock's block, its entry taken now: an edit that began
	// since misses the block as runBlock's would (the source played into
	// the source's buffers alone, which the next block writes again).
	if (!enterBlockWork ())
	{
		setBusy (false);
		noteMissedBlock ();
		return true;
	}
	bool wroteStraight = false;
	runSourced (played, false, true, updatePending, nullptr, wroteStraight);
	leaveBlockWork ();
	return true;
}

void KpxProcessChannel::setHandedBlocks (bool on)
{
	sHandedBlocks.store (on, std::memory_order_relaxed);
}

bool KpxProcessChannel::isHandedBlocks ()
{
	return sHandedBlocks.load (std::memory_order_relaxed);
}

bool KpxProcessChannel::runHandedBlock (bool ready, bool updatePending)
{
	// What runBlock, runLeanToMainOutput and runRestingMainOutput ask of a
	// block before the resting pass takes it, every one asked before
	// anything is written. The make-up the record's hand-over relies on
	// (the source being the bus the input splitter reads, its two
	// channels, the lean chain to the main output alone, the fader at
	// unity, the stages passing through, the buffer sets, the meters, no
	// automation running) it found as it armed, and every change of it
	// moves the step epoch on, which the record's step asked: one check
	// for all of them. What moves on the audio thread or by a switch of
	// its own is asked here, each block. No allocation, no lock, no system
	// call.
	if (!ready || updatePending || frozen || operatorsSuspended || sourceBus->countMissedSenders () > 0 ||
	    !restingMainOutput.load (std::memory_order_relaxed) || !sRestingPanners.load (std::memory_order_relaxed) ||
	    !sHandedBlocks.load (std::memory_order_relaxed) || !restHeld ||
	    (mainOutputPatcher->getAcknowledgedActivity () & 1) == 0)
		return false;
	auto* panner = static_cast<KpxOpEffect*> (mainOutputPatcher->getInsert ());
	if (panner->getSettledChanges () != restChanges)
		return false;
	// The source's two channels as the bus's silence look and the input
	// splitter read them (the same buffers).
	const float* const* from = mixRecord->handedSources ();
	float peaks[2];
	if (!KpxMixRecord::lookHanded (from, blockSize, kSilenceThreshold, peaks))
		return false;
	// The resting pass's block (a signal: the silence tail at zero), less
	// the copy into the output splitter and the publish: the peaks on the
	// meters as the copy would raise them, the rest held counted, the
	// source's channels noted for the bus.
	silentBlockCount = 0;
	panner->countHeldBlock (panner->getBlockSize ());
	// The metering splitter's peaks as the record found them (no line of
	// the splitter's read); any other splitter that meters too the usual
	// way.
	std::atomic<float>* const* places = mixRecord->handedPeakPlaces ();
	if (places[0])
	{
		KpxOpChannelVuSplitter::raisePeak (*places[0], peaks[0]);
		KpxOpChannelVuSplitter::raisePeak (*places[1], peaks[1]);
	}
	if (const uint32 metered = mixRecord->handedMeterSet ()) [[unlikely]]
	{
		KpxOpChannelVuSplitter* const meters[] = {inputSplitter, postSplitter, outputSplitter};
		for (int32 m = 0; m < 3; m++)
			if (metered & (1u << m))
			{
				meters[m]->publishPeak (0, peaks[0]);
				meters[m]->publishPeak (1, peaks[1]);
			}
	}
	mixRecord->handBlock ();
	panner->flushParameters ();
	handedForm = true;
	leanBlocks.store (leanBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	mainOutputBlocks.store (mainOutputBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	restingBlocks.store (restingBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	handedBlocks.store (handedBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	return true;
}

void KpxProcessChannel::setRestingPanners (bool on)
{
	sRestingPanners.store (on, std::memory_order_relaxed);
}

bool KpxProcessChannel::isRestingPanners ()
{
	return sRestingPanners.load (std::memory_order_relaxed);
}

bool KpxProcessChannel::runRestingMainOutput (bool signal, bool ready)
{
	// What the main output's block gives for a finite block through a
	// panner at a balance of unity: the post splitter's output, which the
	// panner leaves as it is and the output splitter copies with its peak
	// (the input's, the samples being the same bits). So the input goes
	// straight into the output splitter's output, as the lean pass of a
	// chain without a panner goes, the peak on all three meters, and the
	// panner's block is counted as its settled block (its gate asked first:
	// nothing is written or published where it refuses). A block with an
	// infinity or a NaN is left to the panner, which clears it. The output
	// splitter has no tap connected and no send pass (restingMainOutput),
	// so its own block would write its outputs alone. One look at the
	// input finds whether it is finite and its peaks (those the copy's
	// kernel finds), so the copy below is a copy alone. No allocation, no
	// lock, no system call.
	const float* inputs[2] = {};
	const int32 channels = inputSplitter->getStraightInputs (inputs);
	float peaks[2];
	if (!outputSplitter->hasBufferSet () || channels == 0 ||
	    !KpxMixRecord::peaksIfFinite (inputs, channels, inputSplitter->getBlockSize (), peaks))
		return false;
	auto* panner = static_cast<KpxOpEffect*> (mainOutputPatcher->getInsert ());
	// The rest held, as a mix record holds its panner's gains: while the
	// operator's count of settled changes stays where the block the device
	// passed found it (its client moves it at every change its settled
	// block rests on), the device is not asked and the block is counted on
	// the operator's line, taken into the device's counts at its next
	// block.
	const uint32 changes = panner->getSettledChanges ();
	if (restHeld && changes == restChanges)
		panner->countHeldBlock (panner->getBlockSize ());
	else
	{
		restHeld = false;
		if (!panner->passSettledIdentityBlock ())
			return false;
		restHeld = panner->holdsSettledMonoGains ();
		restChanges = changes;
	}
	KpxOpChannelVuSplitter* const meters[] = {inputSplitter, postSplitter, outputSplitter};
	inputSplitter->passStraightTo (*outputSplitter, meters, 3, peaks);
	mainOutputPatcher->publishBlock ();
	panner->flushParameters ();
	// What the next block of a mix record leaves the same way (see
	// tookMixForm): the stereo track's block straight into the bus, the
	// panner's gate asked each block (KpxMixRecord::arm, mixResting). The
	// fader is at unity here, so settled.
	mixForm = (signal || !isSilenceFlagsActive ()) && ready && silentBlockCount == 0 && outputPatchers.size () == 1 &&
	          outputPatchers[0] == mainOutputPatcher && sourceBus == source &&
	          !(automation && automation->hasPendingUpdate ());
	mixUnity = true;
	mixPanned = false;
	mixResting = true;
	mixGain = 1.f;
	leanBlocks.store (leanBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	mainOutputBlocks.store (mainOutputBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	restingBlocks.store (restingBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	return true;
}

bool KpxProcessChannel::runLeanToMainOutput (bool signal, bool ready)
{
	// No allocation, no lock, no system call.
	const bool unity = preSplitter->isUnity ();
	// A stereo chain through its panner at rest (see runRestingMainOutput),
	// whose block the mix record takes too (mixResting); a mono chain's
	// form is the mix record's (mixForm, below): a stereo chain through a
	// panner that does not rest pans no mix record.
	if (unity && restingMainOutput.load (std::memory_order_relaxed) && sRestingPanners.load (std::memory_order_relaxed) &&
	    runRestingMainOutput (signal, ready))
		return true;
	KpxOpChannelVuSplitter* const meters[] = {inputSplitter, postSplitter};
	// The fader as this block takes it: settled when it does not glide.
	const KpxOpChannelVolumeSplitter::Glide glide = preSplitter->beginGlide ();
	if (!(unity ? inputSplitter->passStraightTo (*postSplitter, meters, 2)
	            : inputSplitter->passScaledTo (*postSplitter, *preSplitter, meters, 1, meters + 1, 1)))
		return false;
	mainOutputPatcher->process ();
	for (KpxOpEffect* effect : outputEffects)
		effect->flushParameters ();
	// What the next block of a mix record leaves the same way (see
	// tookMixForm), the panner its only output effect and the output
	// splitter right behind it: the mix record arms from it and asks the
	// panner each block whether it rests (KpxOpEffect::passSettledMonoBlock).
	// Only a mono chain pans that way (KpxMixRecord::arm): a wider one (the
	// preview channel, a stereo track) never arms, so its block is not
	// offered to the record at all.
	mixForm = inputSplitter->getInputChannels () == 1 && (signal || !isSilenceFlagsActive ()) && ready && glide.from == glide.target && silentBlockCount == 0 &&
	          outputPatchers.size () == 1 && outputPatchers[0] == mainOutputPatcher && sourceBus == source &&
	          outputEffects.size () == 1 && outputEffects[0] == mainOutputPatcher->getInsert () &&
	          plainMainOutput.load (std::memory_order_relaxed) && !(automation && automation->hasPendingUpdate ());
	mixUnity = unity;
	mixPanned = true;
	mixResting = false;
	mixGain = unity ? 1.f : glide.target;
	leanBlocks.store (leanBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	mainOutputBlocks.store (mainOutputBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	if (!unity)
		scaledBlocks.store (scaledBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	return true;
}

bool KpxProcessChannel::runLeanBlock (KpxOpRecorder* straight, bool& wroteStraight, bool signal, bool ready)
{
	// At unity every meter sees the input; off unity (see runBlock) the
	// input splitter's meter is before the fader, the post splitter's and
	// the output splitter's after it. No allocation, no lock, no system call.
	const bool unity = preSplitter->isUnity ();
	KpxOpChannelVuSplitter* const meters[] = {inputSplitter, postSplitter, outputSplitter};
	auto passInto = [&] (float* const* outputs, int32 channels) {
		return unity ? inputSplitter->passStraightInto (outputs, channels, meters, 3)
		             : inputSplitter->passScaledInto (outputs, channels, *preSplitter, meters, 1, meters + 1, 2);
	};
	auto noteLean = [this, unity] {
		leanBlocks.store (leanBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
		if (!unity)
			scaledBlocks.store (scaledBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	};
	// Straight into the recorder the main output alone feeds, while it
	// listens (the walk would publish to it) and still is the main output's
	// only target: its output and ring get the samples the main output would
	// have handed it, the peaks are the same.
	if (straight && feedsStraight (*straight) && passInto (straight->getOutputs (0), straight->getChannelCount ()))
	{
		straight->writeStraightBlock ();
		wroteStraight = true;
		// What a compact record block leaves the same way: a signal, or a
		// silent block with the silence flags off (the source cleared; the
		// silence tail at zero either way), nothing pending, nothing else
		// fed, at unity (a compact step records the input as it came, or
		// the cleared block where it is silent).
		compactBlock = unity && (signal || !isSilenceFlagsActive ()) && ready && silentBlockCount == 0 &&
		               outputPatchers.size () == 1 && !(automation && automation->hasPendingUpdate ());
		noteLean ();
		straightBlocks.store (straightBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
		return true;
	}
	// The fader as this block takes it: settled when it does not glide.
	const KpxOpChannelVolumeSplitter::Glide glide = preSplitter->beginGlide ();
	if (unity ? inputSplitter->passStraightTo (*outputSplitter, meters, 3)
	          : inputSplitter->passScaledTo (*outputSplitter, *preSplitter, meters, 1, meters + 1, 2))
	{
		const bool wider = outputSplitter->getInputChannels () > inputSplitter->getInputChannels ();
		if (wider)
			outputSplitter->clearBeyond (inputSplitter->getInputChannels ());
		mainOutputPatcher->publishBlock ();
		noteLean ();
		// What the next block of a mix record leaves the same way (see
		// tookMixForm): the mix record arms from it.
		mixForm = (signal || !isSilenceFlagsActive ()) && ready && glide.from == glide.target &&
		          silentBlockCount == 0 && outputPatchers.size () == 1 && outputPatchers[0] == mainOutputPatcher &&
		          sourceBus == source && !(automation && automation->hasPendingUpdate ());
		mixUnity = unity;
		mixPanned = false;
		mixResting = false;
		mixGain = unity ? 1.f : glide.target;
		return true;
	}
	return false;
}

bool KpxProcessChannel::feedsStraight (const KpxOpRecorder& straight) const
{
	return outputSplitter->getInputChannels () == inputSplitter->getInputChannels () &&
	       mainOutputPatcher->getTarget () == &straight && mainOutputPatcher->countQueueChannels () == 1 &&
	       (mainOutputPatcher->getAcknowledgedActivity () & 1) != 0 && mainOutputPatcher->isQueueChannelLive (0) &&
	       straight.takesStraightFrom (mainOutputPatcher);
}

bool KpxProcessChannel::keepsCompactForm (const KpxOpRecorder& straight)
{
	// What runBlock asks of a block before it goes straight into the
	// recorder and leaves the compact form (tookCompactBlock), of the
	// make-up and the links a graph edit may change; the state of the
	// blocks themselves (the silence tail, the targets' reading) no block
	// changed since. Main thread, no block running.
	return isEnabled () && !isSuspended () && !buffersDirty && source && sourceBus == source && isLeanChain () &&
	       !frozen && !(automation && (automation->hasPendingUpdate () || automation->isAutomationActive ())) &&
	       stagesPassThrough () && preSplitter->isUnity () && silentBlockCount == 0 && outputPatchers.size () == 1 &&
	       KpxOpOutputPatcher::allRead (outputPatchers) && feedsStraight (straight);
}

void KpxProcessChannel::runBlockAutomation (bool updatePending)
{
	// The channel's automation while it is active; each send's whenever
	// the send has automation data of its own. No allocation, no lock, no
	// system call.
	KpxProcessRoot* root = getRoot ();
	double position = root ? static_cast<double> (root->getProcessingPosition (getProcessorIndex ())) : 0.0;
	double length = blockSize * sampleRateInverse;
	double preStart = position * preSplitter->getSampleRateInverse () + preSplitter->getLatencySeconds ();
	if (automation && (updatePending || automation->isAutomationActive ()))
		automation->processAutomation (preStart, preStart + length);
	const uint8 taps = tapAutomation.load (std::memory_order_relaxed);
	if (taps & 1)
		runTapAutomation (preSplitter, preStart, preStart + length);
	if (taps & 2)
	{
		double postStart = position * postSplitter->getSampleRateInverse () + postSplitter->getLatencySeconds ();
		runTapAutomation (postSplitter, postStart, postStart + length);
	}
}

bool KpxProcessChannel::runWalk (bool signal, bool silenceSetting, bool updatePending)
{
	runBlockAutomation (updatePending);
	bool silenceFlag = !signal && silenceSetting;
	if (operatorsSuspended)
		resumeOperators ();
	KpxOpPatcher* start = walkStart ();
	if (start == inputSplitterPatcher)
		inputSplitter->process ();
	for (KpxOpPatcher* patcher = start->getNext (); patcher; patcher = patcher->getNext ())
	{
		if (!patcher->isEnabled ())
			continue;
		if (silenceFlag)
		{
			patcher->setInputSilent (0);
			patcher->process ();
			silenceFlag = patcher->isOutputSilent (0);
		}
		else
			patcher->process ();
	}
	for (KpxOpEffect* effect : outputEffects)
		effect->flushParameters ();
	return true;
}

void KpxProcessChannel::updateSilenceTail ()
{
	cannotSkip = false;
	silenceTailBlocks = 0;
	if (blockSize < 1)
		return;
	uint32 sum = inputSplitter->getLatency ();
	if (sum == kEndless)
	{
		cannotSkip = true;
		return;
	}
	KpxOperator* panner = mainOutputPatcher->getInsert ();
	if (panner && panner->getOutputCount () != 0)
	{
		cannotSkip = true;
		return;
	}
	for (KpxOpPatcher* patcher = inputSplitterPatcher->getNext (); patcher; patcher = patcher->getNext ())
	{
		uint32 tail = patcher->getLatency ();
		if (tail == kEndless || sum + tail < sum)
		{
			cannotSkip = true;
			return;
		}
		sum += tail;
	}
	uint32 tapTail = 0;
	int32 delayBlocks = 0;
	for (KpxOpChannelSplitter* splitter :
	     std::initializer_list<KpxOpChannelSplitter*> {inputSplitter, preSplitter, postSplitter, outputSplitter})
	{
		tapTail = std::max (tapTail, splitter->getLongestTapTail ());
		delayBlocks = std::max (delayBlocks, splitter->getHoldExtra ());
	}
	uint32 longest = std::max (sum, tapTail);
	int32 tailBlocks = longest == 0 ? 0 : blocksOf (longest, blockReciprocal);
	int32 mainDelay = mainOutputPatcher->getOutputDelay ();
	int32 mainDelayBlocks = mainDelay >= 1 ? blocksOf (mainDelay, blockReciprocal) : 0;
	int64 total = static_cast<int64> (tailBlocks) + std::max (delayBlocks, mainDelayBlocks);
	silenceTailBlocks = static_cast<int32> (std::min<int64> (total, std::numeric_limits<int32>::max ()));
}

//------------------------------------------------------------------------
// Queries
//------------------------------------------------------------------------

void KpxProcessChannel::setMeterPosition (int32 position)
{
	if (frozen && position == kInputMeter)
		position = kPostFaderMeter;
	meterPosition = position;
	if (position < kNoMeter || position > kOutputMeter)
		return;
	inputSplitter->setMetering (position == kInputMeter);
	postSplitter->setMetering (position == kPostFaderMeter);
	outputSplitter->setMetering (position == kOutputMeter);
}

KpxOpChannelVuSplitter* KpxProcessChannel::getMeterSplitter () const
{
	switch (meterPosition)
	{
		case kInputMeter: return inputSplitter;
		case kPostFaderMeter: return postSplitter;
		case kOutputMeter: return outputSplitter;
		default: return nullptr;
	}
}

double KpxProcessChannel::getMeterLatency () const
{
	switch (meterPosition)
	{
		case kInputMeter: return inputSplitter->getLatencySeconds ();
		case kPostFaderMeter: return postSplitter->getLatencySeconds ();
		case kOutputMeter: return outputSplitter->getLatencySeconds ();
		default: return 0.0;
	}
}

KpxOpPatcher* KpxProcessChannel::getInsertAnchor () const
{
	if (eqPosition == 0 && (eqPatcher || compressorPatcher))
	{
		if (eqPatcher && compressorPatcher)
			return compressorFirst ? eqPatcher : compressorPatcher;
		return eqPatcher ? eqPatcher : compressorPatcher;
	}
	return inputFilterPatcher ? inputFilterPatcher : inputSplitterPatcher;
}

bool KpxProcessChannel::hasExternalEffect () const
{
	for (int32 i = 0; i < countOf (inserts); i++)
	{
		KpxOpEffect* plugin = inserts->getChannelSlot (i)->getEffectOperator ();
		if (plugin && plugin->isActive () && plugin->queryFeature ("isExternalEffect"))
			return true;
	}
	return false;
}

int32 KpxProcessChannel::getInputUnitCount () const
{
	int32 count = 0;
	if (!frozen && source)
	{
		if (auto* track = FCast<KpxOpTrack> (source))
			count += track->getRecorder () ? 1 : 0;
		else if (KpxOpBus* bus = sourceBus)
			count += bus->getConnectionCount ();
	}
	for (KpxOpPatcher* patcher = walkStart ()->getNext (); patcher; patcher = patcher->getNext ())
		processChannelInsertBuses (patcher->getInsert (), [&count] (KpxOpBus* bus) {
			count += bus->getConnectionCount ();
			return true;
		});
	return count;
}

KpxProcessUnit* KpxProcessChannel::getInputUnit (int32 index) const
{
	if (index < 0)
		return nullptr;
	KpxOperator* found = nullptr;
	if (!frozen && source)
	{
		if (auto* track = FCast<KpxOpTrack> (source))
		{
			// The track's input is its recorder, which must run first.
			if (track->getRecorder ())
			{
				if (index == 0)
					found = track->getRecorder ();
				index--;
			}
		}
		else if (KpxOpBus* bus = sourceBus)
		{
			int32 count = bus->getConnectionCount ();
			if (index < count)
				found = senderAcross (bus, index);
			index -= count;
		}
	}
	for (KpxOpPatcher* patcher = walkStart ()->getNext (); !found && index >= 0 && patcher; patcher = patcher->getNext ())
		processChannelInsertBuses (patcher->getInsert (), [&] (KpxOpBus* bus) {
			int32 count = bus->getConnectionCount ();
			if (index < count)
				found = senderAcross (bus, index);
			index -= count;
			return !found && index >= 0;
		});
	return found ? found->findProcessUnit () : nullptr;
}

KpxOpOutputPatcher* KpxProcessChannel::getOutputPatcher (int32 index) const
{
	return index >= 0 && index < getOutputUnitCount () ? outputPatchers[static_cast<size_t> (index)] : nullptr;
}

KpxProcessUnit* KpxProcessChannel::getOutputUnit (int32 index) const
{
	KpxOpOutputPatcher* patcher = getOutputPatcher (index);
	KpxOpBus* target = patcher ? patcher->getTarget () : nullptr;
	return target ? target->findProcessUnit () : nullptr;
}

void KpxProcessChannel::setClickEnabled (bool on)
{
	if (auto* bus = FCast<KpxOpTiroxOutputBus> (mainOutputPatcher->getTarget ()))
		bus->setClickEnabled (on);
}

void KpxProcessChannel::setClickLevels (float left, float right)
{
	if (auto* bus = FCast<KpxOpTiroxOutputBus> (mainOutputPatcher->getTarget ()))
		bus->setClickLevels (left, right);
}

//------------------------------------------------------------------------
// Latency
//------------------------------------------------------------------------

int32 KpxProcessChannel::chainDelayBefore (const KpxOpPatcher* stop) const
{
	int64 sum = 0;
	for (KpxOpPatcher* patcher = walkStart ()->getNext (); patcher && patcher != stop; patcher = patcher->getNext ())
		sum += std::max (patcher->getDelay (), 0);
	return static_cast<int32> (std::min<int64> (sum, std::numeric_limits<int32>::max ()));
}

int32 KpxProcessChannel::getLatency ()
{
	return latencyExempt ? 0 : chainDelayBefore (nullptr);
}

int32 KpxProcessChannel::totalLatency () const
{
	if (latencyExempt)
		return 0;
	// A device bus's latency (its converters and buffers) lies before every
	// channel it heads alike: no channel's output is delayed to it, and the
	// recorder places its takes by the input's latency on its own.
	const bool counted = source && !frozen && !FCast<KpxOpTiroxBus> (source);
	int64 sourceLatency = counted ? source->getLatencySamples () : 0;
	return static_cast<int32> (
	    std::min<int64> (sourceLatency + chainDelayBefore (nullptr), std::numeric_limits<int32>::max ()));
}

template <class F> void KpxProcessChannel::forEachTapPath (F&& visit) const
{
	struct Stage
	{
		KpxOpChannelSplitter* splitter;
		int32 before;
	};
	KpxOperator* panner = mainOutputPatcher->getInsert ();
	const Stage stages[] = {
	    {inputSplitter, 0},
	    {preSplitter, chainDelayBefore (preSplitterPatcher)},
	    {postSplitter, chainDelayBefore (postSplitterPatcher)},
	    {outputSplitter, chainDelayBefore (mainOutputPatcher) + (panner && mainOutputPatcher->isEnabled () ? panner->getDelay () : 0)},
	};
	for (const Stage& stage : stages)
		for (int32 t = 0; t < stage.splitter->getTapCount (); t++)
			if (KpxOpOutputPatcher* patcher = stage.splitter->getTapPatcher (t))
				if (stage.splitter->getTapTarget (t))
					visit (patcher, stage.before + stage.splitter->getTapLatency (t));
}

void KpxProcessChannel::resetLatencyCompensation ()
{
	bool delayed = false;
	auto clear = [&delayed] (KpxOpOutputPatcher* patcher) {
		if (patcher->getOutputDelay () != 0)
		{
			patcher->setOutputDelay (0);
			delayed = true;
		}
	};
	clear (mainOutputPatcher);
	forEachTapPath ([&] (KpxOpOutputPatcher* patcher, int32) { clear (patcher); });
	if (delayed)
		refreshBuffers ();
	if (KpxOpBus* bus = sourceBus)
		bus->resetLatencyCompensation ();
	if (frozen && freezePatcher)
		if (KpxOpBus* player = asBus (freezePatcher->getInsert ()))
			player->resetLatencyCompensation ();
	computePathLatency ();
}

int32 KpxProcessChannel::getAlignmentLatency () const
{
	return totalLatency ();
}

KpxProcessUnit* KpxProcessChannel::collectMaximumLatency (int32& maximumLatency)
{
	maximumLatency = std::max (maximumLatency, totalLatency ());
	if (KpxOpBus* bus = sourceBus)
		maximumLatency = std::max (maximumLatency, bus->collectLatencyState ());
	return this;
}

void KpxProcessChannel::applyLatencyCompensation (int32 maximumLatency)
{
	// The channels of the root leave together: every output is delayed up to
	// the latest channel's total. Buses and device ports do not count here:
	// their latency is the same for every channel that feeds them.
	// The root gathered the latest total before the units apply (see
	// getAlignmentLatency).
	KpxProcessRoot* root = getRoot ();
	int32 aligned = root ? root->getAlignmentLatency () : 0;
	int32 sourceLatency = totalLatency () - chainDelayBefore (nullptr);
	bool changed = false;
	auto delay = [&] (KpxOpOutputPatcher* patcher, int32 pathLatency) {
		int32 wanted = latencyExempt ? 0 : std::max (aligned - sourceLatency - pathLatency, 0);
		if (patcher->getOutputDelay () != wanted)
		{
			patcher->setOutputDelay (wanted);
			changed = true;
		}
	};
	delay (mainOutputPatcher, chainDelayBefore (nullptr));
	forEachTapPath (delay);
	if (changed)
		refreshBuffers ();
	// The buses inside the channel keep their own latency as their path's
	// start: the channel's outputs carry the compensation.
	if (KpxOpBus* bus = sourceBus)
		bus->applyLatencyCompensation (0.0);
	if (frozen && freezePatcher)
		if (KpxOpBus* player = asBus (freezePatcher->getInsert ()))
			player->applyLatencyCompensation (0.0);
	updateSilenceTail ();
}

KpxProcessUnit* KpxProcessChannel::computePathLatency ()
{
	double seconds = source && !frozen ? source->getLatencySeconds () : 0.0;
	KpxOpPatcher* start = walkStart ();
	if (start == inputSplitterPatcher)
	{
		inputSplitter->propagateLatency (seconds);
		inputSplitterPatcher->propagateLatency (seconds);
	}
	double rate = sampleRate > 0 ? sampleRate : 0;
	for (KpxOpPatcher* patcher = start->getNext (); patcher; patcher = patcher->getNext ())
	{
		patcher->propagateLatency (seconds);
		if (rate > 0)
			seconds += std::max (patcher->getDelay (), 0) / rate;
	}
	latency = getLatency ();
	return this;
}

//------------------------------------------------------------------------
// Edits
//------------------------------------------------------------------------

void KpxProcessChannel::setSourceOperator (KpxOperator* op)
{
	if (source)
		removeChild (source);
	source = op;
	sourceBus = asBus (op);
	ASpeakerArrangement shape;
	if (op)
	{
		addChild (op);
		if (const ASpeakerArrangement* out = op->getOutputConnection (0))
			shape.assign (*out);
	}
	inputSplitter->applyArrangements (shape, shape);
	inputSplitterPatcher->setArrangement (shape, true);
	for (int32 i = 0; op && i < shape.countSpeakers (); i++)
	{
		int32 type = shape.getSpeakerType (i);
		if (CmLinkedList* list = inputSplitterPatcher->getSources (type))
			list->removeAll ();
		inputSplitterPatcher->addInputSource (type, inputSplitter, 0, type);
		inputSplitter->connectInput (0, type, op, 0, type);
	}
	inputSplitterPatcher->rebuildRouting ();
	refreshBuffers ();
	if (KpxProcessRoot* root = getRoot ())
		root->requestRebuild ();
}

void KpxProcessChannel::setMainOutputTarget (KpxOpBus* bus)
{
	mainOutputPatcher->setTarget (bus);
	mainOutputPatcher->rebuildRouting ();
	mainOutputPatcher->notifyChanged ();
	rebuildOutputPatcherList ();
	rebuildOutputEffectList ();
	refreshBuffers ();
	if (KpxProcessRoot* root = getRoot ())
		root->requestRebuild ();
}

void KpxProcessChannel::setMainOutputOperator (KpxOperator* op)
{
	swapOutputInsert (mainOutputPatcher, op, true, -1);
}

bool KpxProcessChannel::swapOutputInsert (KpxOpOutputPatcher* patcher, KpxOperator* op, bool watch, int32 sendIndex)
{
	const int32 before = getLatency ();
	if (!beginEdit ())
		return false;
	if (KpxOperator* old = patcher->getInsert ())
	{
		if (watch)
			old->removeDependent (this);
		old->setEnabled (false);
	}
	// The new patch starts from scratch: it drops a send's spread links too.
	patcher->setInsert (op, false, true);
	if (op)
	{
		op->setEnabled (true);
		if (watch)
			op->addDependent (this);
	}
	if (sendIndex >= 0 && size_t (sendIndex) < sendSpread.size ())
	{
		sendSpread[size_t (sendIndex)] = false;
		if (!op)
			spreadMonoSend (sendIndex, patcher);
		if (IKpxChannelSlot* slot = sendTapSlot (sendIndex))
			setSendLevel (slot, slot->getLevel ());
		refreshSendTable ();
	}
	rebuildOutputEffectList ();
	refreshBuffers ();
	updateSilenceTail ();
	endEdit ();
	if (getLatency () != before)
		checkLatency ();
	return true;
}

KpxOperator* KpxProcessChannel::getMainOutputOperator () const
{
	return mainOutputPatcher->getInsert ();
}

void KpxProcessChannel::getPannerArrangements (ASpeakerArrangement& input, ASpeakerArrangement& output) const
{
	input.removeAll ();
	output.removeAll ();
	if (KpxOpPatcher* before = mainOutputPatcher->getPrevious ())
		input.assign (before->getArrangement ());
	if (mainOutputPatcher->getTarget ())
		output.assign (mainOutputPatcher->getArrangement ());
}

int32 KpxProcessChannel::getDirectOutTap () const
{
	return hasDirectOut ? countOf (outputs) : -1;
}

void KpxProcessChannel::setDirectOutTarget (KpxOpBus* bus)
{
	if (!hasDirectOut || !directOutPatcher)
		return;
	KpxProcessRoot* root = getRoot ();
	if (root)
		root->beginGraphEdit ();
	directOutPatcher->setSampleRate (sampleRate);
	directOutPatcher->setBlockSize (blockSize, sliceSize);
	outputSplitter->connectTap (getDirectOutTap (), directOutPatcher, bus);
	outputSplitter->setTapEnabled (getDirectOutTap (), false);
	rebuildOutputPatcherList ();
	rebuildOutputEffectList ();
	refreshBuffers ();
	if (root)
	{
		root->requestRebuild ();
		root->markGraphChanged ();
	}
}

void KpxProcessChannel::setSendTarget (int32 index, KpxOpBus* bus)
{
	if (index < 0 || index >= countOf (sends) || !postSplitter || index >= postSplitter->getTapCount ())
		return;
	const bool moved = getSendTarget (index) != bus;
	KpxOpOutputPatcher* patcher =
	    connectOwnTap (nullptr, index, index, sendPatchers, countOf (sends), bus, "send patcher", sends->getChannelSlot (index));
	if (!patcher)
		return;
	if (size_t (index) >= sendSpread.size ())
		sendSpread.resize (size_t (countOf (sends) + countOf (foldbacks)), false);
	if (!bus)
		sendSpread[size_t (index)] = false;
	// A panner in the patcher pans the send; the channel's owner reshapes it
	// to the new bus (below), so the spread stays out.
	if (bus && !patcher->getInsert ())
		spreadMonoSend (index, patcher);
	if (IKpxChannelSlot* slot = sends->getChannelSlot (index))
	{
		sendSplitterOf (index)->setTapEnabled (index, slot->isOn ());
		sendSplitterOf (index)->setTapLevel (index, slot->getLevel () * getSendPanGain (index));
		// The send's automation runs with the tap (the automation pass asks
		// the patcher).
		if (IAutomationProcessor* send = slot->getSendAutomation ())
			patcher->setSendAutomation (send);
	}
	finishTapEdit ();
	if (owner)
	{
		owner->updateTapPanners ();
		if (moved)
			owner->sendRouteChanged (index);
	}
}

void KpxProcessChannel::spreadMonoSend (int32 index, KpxOpOutputPatcher* patcher)
{
	// Without a panner a mono channel's send reaches every speaker of a
	// wider bus (the mix of a mono track in the stereo bus sits in the
	// middle, at the law's centre gain, getSendPanGain).
	KpxOpPatcher* source = sendSplitterOf (index)->getSendSourcePatcher (index);
	if (!source || sendSpread[size_t (index)] || source->getArrangement ().countSpeakers () != 1 ||
	    patcher->getArrangement ().countSpeakers () <= 1)
		return;
	sendSpread[size_t (index)] = true;
	const int32 mono = source->getArrangement ().getSpeakerType (0);
	const ASpeakerArrangement& wide = patcher->getArrangement ();
	for (int32 i = 0; i < wide.countSpeakers (); i++)
		if (wide.getSpeakerType (i) != mono)
			source->addOutputDestination (mono, patcher, 0, wide.getSpeakerType (i));
	patcher->rebuildRouting ();
}

KpxOpOutputPatcher* KpxProcessChannel::tapPannerPatcher (int32 kind, int32 index) const
{
	const std::vector<KpxOpOutputPatcher*>* list = kind == kSendPanner         ? &sendPatchers
	                                               : kind == kOutputSlotPanner ? &outputSlotPatchers
	                                               : kind == kFoldbackPanner   ? &foldbackPatchers
	                                                                           : nullptr;
	if (!list || index < 0 || size_t (index) >= list->size () || !(*list)[size_t (index)])
		return nullptr;
	KpxOpOutputPatcher* patcher = (*list)[size_t (index)];
	const int32 tap = kind == kFoldbackPanner ? countOf (sends) + index : index;
	KpxOpChannelSplitter* outputSide[] = {outputSplitter};
	KpxOpChannelSplitter* sendSide[] = {preSplitter, postSplitter};
	for (KpxOpChannelSplitter* splitter : kind == kOutputSlotPanner ? std::span<KpxOpChannelSplitter*> (outputSide)
	                                                                : std::span<KpxOpChannelSplitter*> (sendSide))
		if (tap < splitter->getTapCount () && splitter->getTapPatcher (tap) == patcher && splitter->getTapTarget (tap) &&
		    patcher->getPrevious ())
			return patcher;
	return nullptr;
}

bool KpxProcessChannel::setTapPanner (int32 kind, int32 index, KpxOperator* op)
{
	KpxOpOutputPatcher* patcher = tapPannerPatcher (kind, index);
	if (!patcher)
		return false;
	if (patcher->getInsert () == op)
		return true;
	const int32 tap = kind == kSendPanner ? index : kind == kFoldbackPanner ? countOf (sends) + index : -1;
	return swapOutputInsert (patcher, op, false, tap);
}

KpxOperator* KpxProcessChannel::getTapPanner (int32 kind, int32 index) const
{
	KpxOpOutputPatcher* patcher = tapPannerPatcher (kind, index);
	return patcher ? patcher->getInsert () : nullptr;
}

void KpxProcessChannel::getTapPannerArrangements (int32 kind, int32 index, ASpeakerArrangement& input,
                                                  ASpeakerArrangement& output) const
{
	input.removeAll ();
	output.removeAll ();
	if (KpxOpOutputPatcher* patcher = tapPannerPatcher (kind, index))
	{
		input.assign (patcher->getPrevious ()->getArrangement ());
		output.assign (patcher->getArrangement ());
	}
}

void KpxProcessChannel::setOutputTarget (int32 index, KpxOpBus* bus)
{
	if (index < 0 || index >= countOf (outputs) || index >= outputSplitter->getTapCount ())
		return;
	if (!connectOwnTap (outputSplitter, index, index, outputSlotPatchers, countOf (outputs), bus, "output slot patcher"))
		return;
	if (IKpxChannelSlot* slot = outputs->getChannelSlot (index))
	{
		outputSplitter->setTapEnabled (index, slot->isOn ());
		outputSplitter->setTapLevel (index, slot->getLevel ());
	}
	finishTapEdit ();
	if (owner)
		owner->updateTapPanners ();
}

KpxOpOutputPatcher* KpxProcessChannel::connectOwnTap (KpxOpChannelSplitter* splitter, int32 tap, int32 index,
                                                      std::vector<KpxOpOutputPatcher*>& patchers, int32 count,
                                                      KpxOpBus* bus, const char* name, IKpxChannelSlot* sendSlot)
{
	if (size_t (index) >= patchers.size ())
		patchers.resize (size_t (count), nullptr);
	KpxOpOutputPatcher*& patcher = patchers[size_t (index)];
	if (!patcher && !bus)
		return nullptr;
	if (KpxProcessRoot* root = getRoot ())
		root->beginGraphEdit ();
	// A send's tap moves to the splitter its switch names only now, with the
	// blocks stopped: a block seeing it half-moved would read patchers that
	// are on both splitters or on neither.
	if (sendSlot)
		splitter = placeSendTap (sendSlot, tap);
	if (!patcher)
		patcher = new KpxOpOutputPatcher (name);
	patcher->setSampleRate (sampleRate);
	patcher->setBlockSize (blockSize, sliceSize);
	splitter->connectTap (tap, patcher, bus);
	return patcher;
}

void KpxProcessChannel::setSendGainFromEngine (int32 index, float gain)
{
	// Real-time thread: one read of the send table, one store of an atomic.
	KpxSendTable::Entry entry;
	if (sendTable.read (index, entry) && entry.request)
		entry.request->gain.store (gain * entry.panGain, std::memory_order_relaxed);
}

void KpxProcessChannel::setSendSwitchFromEngine (int32 index, bool on)
{
	// Real-time thread: one read of the send table, atomics only.
	KpxSendTable::Entry entry;
	if (sendTable.read (index, entry))
		KpxOpChannelSplitter::storeTapEnabled ({entry.request, entry.counter, entry.switchable}, on);
}

KpxOpChannelSplitter* KpxProcessChannel::sendSplitterOf (int32 tap) const
{
	if (tap >= 0 && tap < preSplitter->getTapCount () && preSplitter->getTapTarget (tap))
		return preSplitter;
	return postSplitter;
}

KpxOpChannelSplitter* KpxProcessChannel::placeSendTap (IKpxChannelSlot* slot, int32 tap)
{
	KpxOpChannelSplitter* wanted = slot && slot->isPreFaderSlot () ? static_cast<KpxOpChannelSplitter*> (preSplitter)
	                                                                  : static_cast<KpxOpChannelSplitter*> (postSplitter);
	// A connected tap first moves to the splitter the switch names.
	if (KpxOpChannelSplitter* holder = sendSplitterOf (tap); holder != wanted && holder->getTapTarget (tap))
		holder->moveTap (tap, wanted);
	return wanted;
}

void KpxProcessChannel::setFoldbackTarget (int32 index, KpxOpBus* bus)
{
	const int32 tap = countOf (sends) + index;
	IKpxChannelSlot* slot = foldbacks ? foldbacks->getChannelSlot (index) : nullptr;
	if (!slot || tap >= postSplitter->getTapCount ())
		return;
	KpxOpOutputPatcher* patcher =
	    connectOwnTap (nullptr, tap, index, foldbackPatchers, countOf (foldbacks), bus, "studio send patcher", slot);
	if (!patcher)
		return;
	KpxOpChannelSplitter* wanted = placeSendTap (slot, tap); // placed already: names the splitter
	// Like a send: without a panner a mono studio send reaches every speaker
	// of a wider cue mix.
	if (size_t (tap) >= sendSpread.size ())
		sendSpread.resize (size_t (countOf (sends) + countOf (foldbacks)), false);
	if (!bus)
		sendSpread[size_t (tap)] = false;
	if (bus && !patcher->getInsert ())
		spreadMonoSend (tap, patcher);
	wanted->setTapEnabled (tap, slot->isOn ());
	wanted->setTapLevel (tap, slot->getLevel () * getSendPanGain (tap));
	finishTapEdit ();
	if (owner)
		owner->updateTapPanners ();
}

template <class F> void KpxProcessChannel::forEachTapInto (const KpxOpBus* bus, F&& visit)
{
	for (int32 i = 0; i < countOf (outputs) && i < outputSplitter->getTapCount (); i++)
		if (KpxOpBus* target = getOutputTarget (i); target && bus->containsBus (target))
			visit (kOutputSlotPanner, i, target);
	const int32 sendCount = countOf (sends);
	for (int32 tap = 0; tap < sendCount + countOf (foldbacks) && tap < postSplitter->getTapCount (); tap++)
		if (KpxOpBus* target = getSendTarget (tap); target && bus->containsBus (target))
			visit (tap < sendCount ? kSendPanner : kFoldbackPanner, tap < sendCount ? tap : tap - sendCount, target);
}

void KpxProcessChannel::refreshTapsInto (const KpxOpBus* bus)
{
	if (!bus)
		return;
	// Each tap into the bus (or a child bus of it) connects to its target
	// again, so its patcher (and a panner position, a mono spread) takes the
	// bus's arrangement as it is now. Sends take switch and level from their
	// slots again; an output slot keeps what its tap had (the monitoring
	// channels switch and level some slots themselves).
	forEachTapInto (bus, [this] (int32 kind, int32 index, KpxOpBus* target) {
		auto held = sharePtr (target);
		if (kind == kSendPanner)
			setSendTarget (index, target);
		else if (kind == kFoldbackPanner)
			setFoldbackTarget (index, target);
		else
		{
			const bool on = outputSplitter->isTapEnabled (index);
			const float level = outputSplitter->getTapLevel (index);
			setOutputTarget (index, target);
			outputSplitter->setTapEnabled (index, on);
			outputSplitter->setTapLevel (index, level);
		}
	});
}

void KpxProcessChannel::dropTapsInto (const KpxOpBus* bus)
{
	if (!bus)
		return;
	// The slots keep their switches and levels: only the connection goes.
	forEachTapInto (bus, [this] (int32 kind, int32 index, KpxOpBus*) {
		if (kind == kSendPanner)
			setSendTarget (index, nullptr);
		else if (kind == kFoldbackPanner)
			setFoldbackTarget (index, nullptr);
		else
			setOutputTarget (index, nullptr);
	});
	if (KpxOpBus* direct = hasDirectOut ? outputSplitter->getTapTarget (getDirectOutTap ()) : nullptr;
	    direct && bus->containsBus (direct))
		setDirectOutTarget (nullptr);
}

KpxOpBus* KpxProcessChannel::getFoldbackTarget (int32 index) const
{
	return index >= 0 && index < countOf (foldbacks) ? getSendTarget (countOf (sends) + index) : nullptr;
}

void KpxProcessChannel::moveSendTap (IKpxChannelSlot* slot)
{
	const int32 tap = tapOfSlot (slot);
	if (tap < 0 || slot->getChannelFolder () == outputs || tap >= preSplitter->getTapCount ())
		return;
	const bool pre = slot->isPreFaderSlot ();
	KpxOpChannelSplitter* from = pre ? static_cast<KpxOpChannelSplitter*> (postSplitter)
	                                 : static_cast<KpxOpChannelSplitter*> (preSplitter);
	KpxOpChannelSplitter* to = pre ? static_cast<KpxOpChannelSplitter*> (preSplitter)
	                               : static_cast<KpxOpChannelSplitter*> (postSplitter);
	if (to->getTapTarget (tap) || !from->getTapTarget (tap))
		return;
	const int32 before = getLatency ();
	if (!beginEdit ())
		return;
	from->moveTap (tap, to);
	refreshBuffers ();
	refreshSendTable ();
	updateSilenceTail ();
	endEdit ();
	if (getLatency () != before)
		checkLatency ();
	if (KpxProcessRoot* root = getRoot ())
		root->requestRebuild ();
}

void KpxProcessChannel::finishTapEdit ()
{
	rebuildOutputPatcherList ();
	rebuildOutputEffectList ();
	refreshBuffers ();
	refreshSendTable ();
	if (KpxProcessRoot* root = getRoot ())
	{
		root->requestRebuild ();
		root->markGraphChanged ();
	}
}

KpxOpBus* KpxProcessChannel::getOutputTarget (int32 index) const
{
	return index >= 0 && index < countOf (outputs) && index < outputSplitter->getTapCount ()
	           ? outputSplitter->getTapTarget (index)
	           : nullptr;
}

void KpxProcessChannel::setOutputLevel (int32 index, float level)
{
	if (index < 0 || index >= countOf (outputs) || index >= outputSplitter->getTapCount ())
		return;
	if (IKpxChannelSlot* slot = outputs->getChannelSlot (index))
		slot->setLevel (level);
	outputSplitter->setTapLevel (index, level);
}

void KpxProcessChannel::setOutputEnabled (int32 index, bool on)
{
	if (index < 0 || index >= countOf (outputs) || index >= outputSplitter->getTapCount ())
		return;
	if (IKpxChannelSlot* slot = outputs->getChannelSlot (index))
		slot->setOn (on);
	outputSplitter->setTapEnabled (index, on);
}

void KpxProcessChannel::setDirectOutTapEnabled (bool on)
{
	// The tap was reserved for the direct output when the channel was built,
	// so the switch never reaches an output's or the listen tap.
	int32 tap = getDirectOutTap ();
	if (tap >= 0)
		outputSplitter->setTapEnabled (tap, on);
}

void KpxProcessChannel::rebuildOutputPatcherList ()
{
	std::vector<KpxOpOutputPatcher*> list;
	auto take = [&list] (KpxOpOutputPatcher* patcher) {
		if (patcher && patcher->getTarget () && std::find (list.begin (), list.end (), patcher) == list.end ())
			list.push_back (patcher);
	};
	take (mainOutputPatcher);
	for (int32 t = 0; t < preSplitter->getTapCount (); t++)
	{
		take (preSplitter->getTapPatcher (t));
		take (postSplitter->getTapPatcher (t));
	}
	for (int32 t = 0; t < countOf (outputs); t++)
		take (outputSplitter->getTapPatcher (t));
	if (hasListenTaps)
	{
		take (preListenPatcher);
		take (postListenPatcher);
	}
	if (hasDirectOut)
		take (directOutPatcher);
	outputPatchers.swap (list);
}

void KpxProcessChannel::rebuildOutputEffectList ()
{
	std::vector<KpxOpEffect*> list;
	for (KpxOpOutputPatcher* patcher : outputPatchers)
		if (auto* effect = FCast<KpxOpEffect> (patcher->getInsert ()))
			if (std::find (list.begin (), list.end (), effect) == list.end ())
				list.push_back (effect);
	if (auto* panner = FCast<KpxOpEffect> (mainOutputPatcher->getInsert ()))
		if (std::find (list.begin (), list.end (), panner) == list.end ())
			list.insert (list.begin (), panner);
	outputEffects.swap (list);
}

void KpxProcessChannel::rebuildInsertEffectList ()
{
	std::vector<KpxOpEffect*> list;
	for (int32 i = 0; i < countOf (inserts); i++)
	{
		KpxOpPatcher* patcher = inserts->getChannelSlot (i)->getPatcher ();
		if (!patcher || !patcher->getPrevious ())
			continue; // not linked into the chain
		auto* effect = FCast<KpxOpEffect> (patcher->getInsert ());
		if (effect && effect->isActive () && patcher->isEnabled ())
			list.push_back (effect);
	}
	insertEffects.swap (list);
}

void KpxProcessChannel::setInputFilter (KpxOperator* op)
{
	// Right after the input stage, ahead of what follows it (the merger or
	// downmix of a control chain, the equaliser and compressor, the inserts).
	setStagePatcher (inputFilterPatcher, "input filter patcher", op, inputSplitterPatcher);
}

void KpxProcessChannel::setStagePatcher (KpxOpPatcher*& patcher, const char8* name, KpxOperator* op, KpxOpPatcher* anchor)
{
	if (!op && !patcher)
		return;
	// Main thread, inside the unit's edit: the audio thread runs the chain
	// before or after the change, never through it.
	const int32 before = getLatency ();
	if (!beginEdit ())
		return;
	if (op)
	{
		if (!patcher && anchor)
		{
			patcher = new KpxOpPatcher (name);
			addChild (patcher);
			linkPatcherAfter (patcher, anchor, anchor->getNext ());
			patcher->notifyChanged ();
		}
		if (patcher)
		{
			if (KpxOperator* old = patcher->getInsert (); old && old != op)
				old->setEnabled (false);
			patcher->setInsert (op, false, true);
			op->setEnabled (true);
		}
	}
	else
	{
		KpxOpPatcher* gone = std::exchange (patcher, nullptr);
		if (KpxOperator* old = gone->getInsert ())
			old->setEnabled (false);
		gone->setInsert (nullptr, false, false);
		unlinkPatcher (gone);
		removeChild (gone);
		gone->release ();
	}
	endChainEdit (before, op != nullptr);
}

KpxOpPatcher* KpxProcessChannel::dynamicsAnchor (bool forEq) const
{
	// The pair stands ahead of the insert at the equaliser position, the
	// compressor first when asked; the second one joins beside the first.
	KpxOpPatcher* other = forEq ? compressorPatcher : eqPatcher;
	if (other)
	{
		const bool afterOther = forEq ? compressorFirst : !compressorFirst;
		return afterOther ? other : other->getPrevious ();
	}
	if (eqPosition > 0)
		if (KpxOpPatcher* anchor = findInsertAnchor (eqPosition))
			return anchor;
	return inputFilterPatcher ? inputFilterPatcher : inputSplitterPatcher;
}

void KpxProcessChannel::endChainEdit (int32 latencyBefore, bool installed)
{
	refreshBuffers ();
	if (getLatency () == latencyBefore)
	{
		if (installed)
			computePathLatency ();
		updateSilenceTail ();
		endEdit ();
	}
	else
	{
		endEdit ();
		checkLatency ();
	}
}

void KpxProcessChannel::setEq (KpxOperator* op)
{
	setStagePatcher (eqPatcher, "eq patcher", op, op && !eqPatcher ? dynamicsAnchor (true) : nullptr);
}

void KpxProcessChannel::setCompressor (KpxOperator* op)
{
	setStagePatcher (compressorPatcher, "compressor patcher", op, op && !compressorPatcher ? dynamicsAnchor (false) : nullptr);
}

void KpxProcessChannel::setEqPosition (int32 position)
{
	// Moving installed equaliser and compressor patchers belongs to the chain
	// edits; without them the position is all there is to keep.
	if (!eqPatcher && !compressorPatcher)
		eqPosition = std::max (position, 0);
}

void KpxProcessChannel::setCompressorFirst (bool on)
{
	if (!eqPatcher && !compressorPatcher)
		compressorFirst = on;
}

//------------------------------------------------------------------------
// Linking patchers and freezing
//------------------------------------------------------------------------

namespace {
/** In the patcher's source lists a link from one peer comes from another
 * when it is on bus 0 and the new peer's output has its speaker; otherwise
 * it goes. */
void repointSources (KpxOpPatcher* patcher, KpxOperator* from, KpxOperator* to, const ASpeakerArrangement& toOutput)
{
	const ASpeakerArrangement& shape = patcher->getArrangement ();
	for (int32 i = 0; i < shape.countSpeakers (); i++)
	{
		CmLinkedList* list = patcher->getSources (shape.getSpeakerType (i));
		for (int32 k = list ? list->count () - 1 : -1; k >= 0; k--)
		{
			auto* link = static_cast<KpxSpeakerConnection*> (list->at (k));
			if (link->peer != from)
				continue;
			if (link->peerBus == 0 && toOutput.hasSpeaker (link->peerSpeaker))
				link->peer = to;
			else
				list->removeAt (k);
		}
	}
}
} // namespace

KpxOpPatcher* KpxProcessChannel::findInsertAnchor (int32 index) const
{
	if (!inserts)
		return nullptr;
	KpxOpPatcher* anchor = nullptr;
	int32 i = 0;
	if (index < preFaderInsertCount)
		anchor = getInsertAnchor ();
	else
	{
		anchor = preSplitterPatcher;
		i = preFaderInsertCount;
	}
	auto later = [this] () -> KpxOpPatcher* {
		if (eqPatcher && compressorPatcher)
			return compressorFirst ? eqPatcher : compressorPatcher;
		return eqPatcher ? eqPatcher : compressorPatcher;
	};
	while (i < index)
	{
		IKpxChannelSlot* slot = inserts->getChannelSlot (i);
		if (slot && slot->isPluginSlot () && slot->getPatcher () && slot->getPatcher ()->getInsert ())
			anchor = slot->getPatcher ();
		if (i == freezeIndex && freezePatcher)
			anchor = freezePatcher;
		i++;
		if (i == eqPosition && (eqPatcher || compressorPatcher))
			anchor = later ();
	}
	return anchor;
}

void KpxProcessChannel::linkPatcherAfter (KpxOpPatcher* patcher, KpxOpPatcher* anchor, KpxOpPatcher* next)
{
	if (!patcher || !anchor || patcher == anchor || patcher == next || patcher->getPrevious () == anchor)
		return;
	// A patcher that is linked elsewhere leaves its place first; then it is
	// linked like a new one.
	if (patcher->getPrevious ())
	{
		unlinkPatcher (patcher);
		next = anchor->getNext ();
	}
	const ASpeakerArrangement anchorOut (anchor->getArrangement ());
	const ASpeakerArrangement patcherOut (patcher->getArrangement ());
	patcher->clearDestinations ();
	patcher->setPrevious (anchor);
	anchor->setNext (patcher);
	patcher->setNext (next);
	ASpeakerArrangement nextIn;
	if (next)
	{
		nextIn.assign (next->getArrangement ());
		next->setPrevious (patcher);
	}
	patcher->setArrangement (anchorOut, false);
	const ASpeakerArrangement patcherOutNew (patcher->getArrangement ());
	// What the anchor's output fed is now fed by the new patcher's output.
	for (int32 i = 0; i < anchorOut.countSpeakers (); i++)
	{
		const int32 type = anchorOut.getSpeakerType (i);
		CmLinkedList* from = anchor->getDestinations (type);
		if (!from)
			continue;
		for (int32 k = 0; k < from->count (); k++)
		{
			auto* link = static_cast<KpxSpeakerConnection*> (from->at (k));
			patcher->addOutputDestination (type, link->peer, link->peerBus, link->peerSpeaker);
		}
		from->removeAll ();
	}
	patcher->autoConnect (ASpeakerArrangement (), patcherOut, true);
	if (next)
	{
		next->setArrangement (patcherOutNew, false);
		const ASpeakerArrangement nextInNew (next->getArrangement ());
		repointSources (next, anchor, patcher, patcherOutNew);
		next->autoConnect (anchorOut, nextIn, true);
		next->rebuildRouting ();
		if (KpxOpPatcher* after = next->getNext ())
		{
			const ASpeakerArrangement afterIn (after->getArrangement ());
			after->setArrangement (nextInNew, true);
			after->autoConnect (nextIn, afterIn, true);
			after->rebuildRouting ();
			after->notifyChanged ();
		}
		next->notifyChanged ();
	}
	patcher->rebuildRouting ();
}

void KpxProcessChannel::unlinkPatcher (KpxOpPatcher* patcher)
{
	if (!patcher)
		return;
	if (KpxOpPatcher* previous = patcher->getPrevious ())
	{
		const ASpeakerArrangement previousOut (previous->getArrangement ());
		const ASpeakerArrangement& patcherOut = patcher->getArrangement ();
		for (int32 i = 0; i < previousOut.countSpeakers (); i++)
		{
			const int32 type = previousOut.getSpeakerType (i);
			CmLinkedList* to = previous->getDestinations (type);
			if (!to)
				continue;
			to->removeAll ();
			CmLinkedList* from = patcherOut.hasSpeaker (type) ? patcher->getDestinations (type) : nullptr;
			for (int32 k = 0; from && k < from->count (); k++)
			{
				auto* link = static_cast<KpxSpeakerConnection*> (from->at (k));
				previous->addOutputDestination (type, link->peer, link->peerBus, link->peerSpeaker);
			}
		}
		KpxOpPatcher* next = patcher->getNext ();
		previous->setNext (next);
		if (next)
		{
			const ASpeakerArrangement nextIn (next->getArrangement ());
			next->setPrevious (previous);
			next->setArrangement (previousOut, true);
			repointSources (next, patcher, previous, previousOut);
			next->autoConnect (previousOut, nextIn, true);
			next->rebuildRouting ();
			next->notifyChanged ();
		}
		patcher->setPrevious (nullptr);
		patcher->setNext (nullptr);
	}
	patcher->disconnectAll ();
	patcher->notifyChanged ();
}

void KpxProcessChannel::dropFreezePatcher ()
{
	if (!freezePatcher)
		return;
	KpxOpPatcher* patcher = freezePatcher;
	freezePatcher = nullptr;
	patcher->setInsert (nullptr, false, false);
	unlinkPatcher (patcher);
	removeChild (patcher);
	patcher->release ();
}

void KpxProcessChannel::installFreezePatcher ()
{
	dropFreezePatcher ();
	freezePatcher = new KpxOpPatcher ("freeze patcher");
	addChild (freezePatcher);
	KpxOpPatcher* anchor = nullptr;
	IKpxChannelSlot* slot = inserts ? inserts->getChannelSlot (freezeIndex) : nullptr;
	if (slot && slot->isPluginSlot () && slot->getPatcher () && slot->getPatcher ()->getInsert ())
		anchor = slot->getPatcher ();
	else
		anchor = findInsertAnchor (freezeIndex);
	// A channel without inserts freezes what its input stage delivers: left
	// unlinked its freeze patcher would carry no signal, and a frozen channel
	// would fall silent.
	if (!anchor)
		anchor = getInsertAnchor ();
	linkPatcherAfter (freezePatcher, anchor, anchor->getNext ());
}

void KpxProcessChannel::setFreezeExporter (KpxOperator* exporter)
{
	if (!beginEdit ())
		return;
	if (exporter)
	{
		installFreezePatcher ();
		freezePatcher->setInsert (exporter, false, true);
	}
	else
		dropFreezePatcher ();
	refreshBuffers ();
	updateSilenceTail ();
	endEdit ();
}

void KpxProcessChannel::setFreezePlayer (KpxOperator* player)
{
	if (!beginEdit ())
		return;
	auto* freezePlayer = player && player->isTypeOf ("KpxOpFreezePlayer") ? static_cast<KpxOpFreezePlayer*> (player)
	                                                                     : nullptr;
	if (freezePlayer)
	{
		// The chain before the freeze point stops with the old walk; the
		// player and what follows it run from the next block on.
		if (!operatorsSuspended)
			suspendOperators ();
		if (source)
			source->suspend ();
		frozen = true;
		if (!freezePatcher)
			installFreezePatcher ();
		freezePatcher->setInsert (freezePlayer, false, true);
		// Hosted, the player has the chain's rate to size its buffer with.
		freezePlayer->registerBuffer ();
		if (!isSuspended ())
			freezePatcher->resume ();
	}
	else
	{
		if (!operatorsSuspended)
			suspendOperators ();
		frozen = false;
		if (freezePatcher)
			if (KpxOperator* insert = freezePatcher->getInsert (); insert && insert->isTypeOf ("KpxOpFreezePlayer"))
				static_cast<KpxOpFreezePlayer*> (insert)->unregisterBuffer ();
		dropFreezePatcher ();
		if (source && !isSuspended ())
			source->resume ();
	}
	// A frozen channel never meters its input nor listens before the fader.
	int32 meter = kOutputMeter;
	if (owner)
		if (UValue* value = owner->getOwnerParameter (IKpxProcessChannelOwner::kVuSelectTag))
			meter = meterPositionOfSelect (value->getIntValue ());
	setMeterPosition (meter);
	if (hasListenTaps)
	{
		bool pre = listenPreFader;
		if (owner)
			pre = owner->getListenPosValue ().getValue () == 0;
		setListenPreFader (pre);
	}
	refreshBuffers ();
	updateSilenceTail ();
	endEdit ();
	if (KpxProcessRoot* root = getRoot ())
		root->requestRebuild ();
}

//------------------------------------------------------------------------
// The parameter block and listening
//------------------------------------------------------------------------

void KpxProcessChannel::setParameters (float gain, bool mute, bool muteSends)
{
	// Published whole: a block never sees this gain with another mute.
	preSplitter->setParameters ({gain, mute, muteSends});
}

float KpxProcessChannel::getGain () const
{
	return preSplitter->getVolume ();
}

bool KpxProcessChannel::isMuted () const
{
	return preSplitter->isMuted ();
}

bool KpxProcessChannel::areSendsMuted () const
{
	return preSplitter->getMuteTaps ();
}

int32 KpxProcessChannel::getListenTap () const
{
	return hasListenTaps ? outputSplitter->getTapCount () - 1 : -1;
}

void KpxProcessChannel::setListenBus (KpxOpBus* bus)
{
	if (!hasListenTaps)
		return;
	for (KpxOpOutputPatcher* patcher : {preListenPatcher, postListenPatcher})
	{
		patcher->setSampleRate (sampleRate);
		patcher->setBlockSize (blockSize, sliceSize);
	}
	inputSplitter->connectTap (0, preListenPatcher, bus);
	outputSplitter->connectTap (getListenTap (), postListenPatcher, bus);
	applyListenTaps ();
	rebuildOutputPatcherList ();
	rebuildOutputEffectList ();
	refreshBuffers ();
	if (KpxProcessRoot* root = getRoot ())
		root->requestRebuild ();
}

KpxOpBus* KpxProcessChannel::getListenBus () const
{
	return hasListenTaps ? outputSplitter->getTapTarget (getListenTap ()) : nullptr;
}

void KpxProcessChannel::setListenEnabled (bool on)
{
	listenOn = on;
	applyListenTaps ();
}

void KpxProcessChannel::setListenPreFader (bool pre)
{
	listenPreFader = pre;
	applyListenTaps ();
}

void KpxProcessChannel::applyListenTaps ()
{
	if (!hasListenTaps || !getListenBus ())
		return;
	inputSplitter->setTapEnabled (0, listenOn && listenPreFader);
	outputSplitter->setTapEnabled (getListenTap (), listenOn && !listenPreFader);
}

const ASpeakerArrangement* KpxProcessChannel::getMeterArrangement () const
{
	switch (meterPosition)
	{
		case kInputMeter: return inputSplitter->getInputConnection (0);
		case kPostFaderMeter: return postSplitter->getInputConnection (0);
		case kOutputMeter: return outputSplitter->getInputConnection (0);
		default: return nullptr;
	}
}

KpxOpBus* KpxProcessChannel::getSendTarget (int32 index) const
{
	if (index < 0 || index >= preSplitter->getTapCount ())
		return nullptr;
	if (KpxOpBus* target = preSplitter->getTapTarget (index))
		return target;
	return postSplitter->getTapTarget (index);
}

void KpxProcessChannel::clearOwner ()
{
	owner = nullptr;
	automation = nullptr;
}

//------------------------------------------------------------------------
// KpxProcessControlChannel
//------------------------------------------------------------------------

KpxProcessControlChannel::KpxProcessControlChannel (IKpxProcessChannelOwner* owner, IKpxChannelSlotFolder* inserts, KpxOperator* inputFilter,
                                                    KpxOperator* panner, IKpxChannelSlotFolder* outputs, IKpxChannelSlotFolder* foldbacks)
: KpxProcessChannel (owner, inserts, nullptr, inputFilter, nullptr, nullptr, panner, false, false, outputs, foldbacks)
{
	setName ("process control channel");
	merger = new KpxOpChannelMerger ("listen/talkback merger");
	mergerPatcher = new KpxOpPatcher ("merger patcher");
	addChild (mergerPatcher);
	KpxOpPatcher* anchor = inputFilterPatcher ? inputFilterPatcher : inputSplitterPatcher;
	linkPatcherAfter (mergerPatcher, anchor, anchor->getNext ());
	mergerPatcher->setInsert (merger, false, true);
	updateSilenceTail ();
}

KpxProcessControlChannel::~KpxProcessControlChannel ()
{
	for (KpxOpPatcher* patcher : {static_cast<KpxOpPatcher*> (downmixPatcher), mergerPatcher})
		if (patcher)
		{
			unlinkPatcher (patcher);
			removeChild (patcher);
			patcher->release ();
		}
	downmixPatcher = nullptr;
	mergerPatcher = nullptr;
	if (merger)
		merger->release ();
	merger = nullptr;
}

KpxProcessControlChannel* KpxProcessControlChannel::clone () const
{
	return new KpxProcessControlChannel;
}

void KpxProcessControlChannel::setClickEnabled (bool on)
{
	merger->setClickEnabled (on);
}

void KpxProcessControlChannel::setClickLevels (float left, float right)
{
	merger->setClickLevels (left, right);
}

KpxOpPatcher* KpxProcessControlChannel::getInsertAnchor () const
{
	if (downmixPatcher && downmixPosition == kDownmixAfterMerger && downmixPatcher->getPrevious ())
		return downmixPatcher;
	return mergerPatcher;
}

KpxOpBus* KpxProcessControlChannel::getMergerBus () const
{
	return merger ? merger->getMergerBus () : nullptr;
}

void KpxProcessControlChannel::setMergerGain (float gain)
{
	merger->setMergerGain (gain);
}

float KpxProcessControlChannel::getMergerGain () const
{
	return merger->getMergerGain ();
}

KpxOperator* KpxProcessControlChannel::getDownmix () const
{
	return downmixPatcher ? downmixPatcher->getInsert () : nullptr;
}

void KpxProcessControlChannel::setDownmix (KpxOperator* op, const ASpeakerArrangement& arrangement, int32 position)
{
	const int32 before = getLatency ();
	if (!beginEdit ())
		return;
	if (!op)
	{
		if (downmixPatcher)
		{
			KpxOpPatcher* patcher = std::exchange (downmixPatcher, nullptr);
			patcher->setInsert (nullptr, false, false);
			unlinkPatcher (patcher);
			removeChild (patcher);
			patcher->release ();
		}
	}
	else
	{
		if (!downmixPatcher)
		{
			downmixPatcher = new KpxOpDownmixPatcher ("downmix patcher");
			addChild (downmixPatcher);
		}
		downmixPosition = position;
		KpxOpPatcher* anchor = position == kDownmixAfterInput    ? (inputFilterPatcher ? inputFilterPatcher
		                                                                               : inputSplitterPatcher)
		                       : position == kDownmixAfterMerger  ? mergerPatcher
		                       : position == kDownmixAfterPostSplitter ? postSplitterPatcher
		                                                               : nullptr;
		// The patcher keeps its arrangement whatever the chain around it
		// asks: it is set through the base operation only.
		if (downmixPatcher->getPrevious () && downmixPatcher->getPrevious () != anchor)
			unlinkPatcher (downmixPatcher);
		if (!downmixPatcher->getPrevious ())
		{
			downmixPatcher->KpxOpPatcher::setArrangement (arrangement, false);
			if (anchor)
				linkPatcherAfter (downmixPatcher, anchor, anchor->getNext ());
		}
		else
			downmixPatcher->KpxOpPatcher::setArrangement (arrangement, true);
		downmixPatcher->setInsert (op, false, true);
		if (anchor)
			op->setEnabled (true);
	}
	endChainEdit (before, op != nullptr);
}

int32 KpxProcessControlChannel::downmixWaitMs (int32 frames, double rate)
{
	return rate > 0 ? static_cast<int32> (frames / rate * 1000.0 + 1.0) : 50;
}

void KpxProcessControlChannel::beginDownmixChange ()
{
	if (!downmixPatcher)
		return;
	// Main thread: the audio thread plays one muted block before the edit
	// stops the channel, so the swap is never heard.
	preSplitter->setMute (true);
	FThread::sleep (downmixWaitMs (blockSize, inputSplitter->getSampleRate ()));
	if (beginEdit ())
		downmixPatcher->setInsert (nullptr, false, true);
}

void KpxProcessControlChannel::endDownmixChange (KpxOperator* op)
{
	if (!downmixPatcher || !op)
		return;
	ASpeakerArrangement shape;
	if (const ASpeakerArrangement* out = op->getOutputConnection (0))
		shape.assign (*out);
	downmixPatcher->KpxOpPatcher::setArrangement (shape, true);
	downmixPatcher->setInsert (op, false, true);
	op->setEnabled (true);
	refreshBuffers ();
	updateSilenceTail ();
	if (isEditing ())
		endEdit ();
	checkLatency ();
	bool mute = false;
	if (owner)
		if (UValue* value = owner->getOwnerParameter (kProcessChannelMuteTag))
			mute = value->getValue () != 0;
	preSplitter->setMute (mute);
}
