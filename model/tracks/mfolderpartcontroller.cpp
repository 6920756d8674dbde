/*
 * Gives folder blocks an info line that shows their times read-only and offers mute as its one
 * edit. Registered factories make a controller bound to the block for a single event, or an
 * unbound one for several. A mute request passes through the edit methods of the context's
 * container into a command preparer, and the resulting macro is returned uncommitted for the
 * caller to run.
 */
#include "model/tracks/mfolderpartcontroller.h"

#include "components/fcomponentregistry.h"
#include "core/onetimeprocedure.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/mcontext.h"
#include "model/data/meditmethods.h"
#include "model/data/mobjectbehind.h"
#include "model/root/mroot.h"
#include "model/tracks/mfolderdata.h"
#include "values/uvalue.h"

// Several FUnknown bases: the factory hands out the FObject face.
MetaClass MFolderPartController::metaClass (
    "MFolderPartController", [] () -> FUnknown* { return static_cast<FObject*> (new MFolderPartController); }, nullptr,
    &MEventInfoController::metaClass, 0);

namespace {

constexpr const char8* kFolderInfoView = "FolderInfoView";
constexpr FUID kFolderPartControllerId{0x5B3C19E2, 0x7A4D4F60, 0x8E21C5D7, 0x33F0A96B};
constexpr FUID kFolderPartMultiControllerId{0x6C4D2AF3, 0x8B5E4071, 0x9F32D6E8, 0x4401BA7C};

bool isFolderPart (FUnknown* object)
{
	return FCastUnknown<MFolderDataEvent> (object) != nullptr;
}

FUnknown* makeFolderPartController (FUnknown* object, FComponentDescription*, int64)
{
	// A null cast means the object is no folder block, and no controller is made. The context is
	// left null here; updateValues and createCommand receive theirs as arguments.
	auto* part = FCastUnknown<MFolderDataEvent> (object);
	return part ? static_cast<FObject*> (new MFolderPartController (part, nullptr)) : nullptr;
}

FUnknown* makeFolderPartMultiController (FUnknown* object, FComponentDescription*, int64)
{
	return isFolderPart (object) ? static_cast<FObject*> (new MFolderPartController) : nullptr;
}

} // namespace

VD_ONE_TIME_HOOK (true, mfolderpartcontrollerHook, "MFolderPartController", 50)
{
	return MFolderPartController::registerComponents ();
}

MFolderPartController::MFolderPartController ()
{
	setSkinTemplate (kFolderInfoView);
}

MFolderPartController::MFolderPartController (MEvent* event, MContext* context) : MEventInfoController (event, context)
{
	setSkinTemplate (kFolderInfoView);
}

void MFolderPartController::updateValues (int32 tag, MEvent* event, MContext* context)
{
	// The base has to run first: the loop then disables the times whatever state it left them in.
	MEventInfoController::updateValues (tag, event, context);
	for (int32 readOnly : {kStart, kEnd, kLength})
		if (UValue* value = valueOf (readOnly); value && value->isEnabled ())
			value->setEnabled (false);
}

MCommand* MFolderPartController::createCommand (int32 tag, MEvent* event, MContext* context, bool& refused,
                                                bool& done, MEvent* reference, MContext* referenceContext)
{
	// Cleared before the checks, so that each early null return leaves both flags false.
	refused = false;
	done = false;
	if (!event || !context)
		return nullptr;
	if (!FCast<MFolderDataEvent> (event))
		return MEventInfoController::createCommand (tag, event, context, refused, done, reference, referenceContext);
	MEvent* track = context->getTrackEvent ();
	if (track && track->isLocked ())
		return nullptr;
	UValue* muted = valueOf (kMuted);
	// Start, end and length end here too, as does a block whose length or attributes are locked.
	if (tag != kMuted || !muted || (event->getFlags () & MEvent::kLengthLocked) || !event->canChangeAttributes ())
		return nullptr;
	auto* root = FCast<MRoot> (context->getRoot ());
	MEditMethods* methods = context->getContainerEditMethods ();
	if (!root || !methods)
		return nullptr;
	MCommandPreparer preparer (root);
	methods->setMuted (preparer, *context, event, muted->getValue () != 0);
	MMacroCommand* macro = preparer.getMacro ();
	// The preparer is local and drops its hold on return, so the macro needs a reference of its
	// own, which the caller must release. Null when no step was gathered.
	if (macro)
		macro->addRef ();
	return macro;
}

bool MFolderPartController::registerComponents ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	const bool single = registry->registerClass ("EventController", "MFolderDataEvent", 1, makeFolderPartController,
	                                             reinterpret_cast<const char*> (kFolderPartControllerId.toTUID ()));
	// Runs even if the first registration failed, because the two results are combined only
	// afterwards.
	const bool multiple =
	    registry->registerClass ("MultiEventController", "MFolderDataEvent", 2147483647, makeFolderPartMultiController,
	                             reinterpret_cast<const char*> (kFolderPartMultiControllerId.toTUID ()));
	return single && multiple;
}
