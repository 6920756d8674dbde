/*
 * Answers the host's questions about parameters, units and program lists, and carries edits back
 * to the host. Calls that name a parameter or list look it up by ID and pass the work on to the
 * object found. The way back runs through the handler given to setComponentHandler; until one is
 * set, edits and notifications are refused. A changed pitch name travels from the list through
 * notifyChanged to EditControllerEx1::update, which tells the host's unit handler. The controller
 * holds references to its units and lists, and registers itself as a dependent of each list, which
 * its destructor must undo.
 */
#include "plugins/sdk/kpxeditcontroller.h"

#include "plugins/sdk/kpxclass.h"
#include "core/updatehandler.h"

#include <atomic>
#include <cstring>

namespace Kpx {

namespace {

// One value for all controllers in this module, not one per object. Relaxed order is enough
// because no other data is published along with it.
std::atomic<int32> knobMode {0};

// Copies at most 127 units and always terminates, so a text of 200 units is cut to 127 and a null
// text gives an empty name. Units behind the terminator keep their old content: "Pad" written over
// "Strings" leaves "ngs" there, so compare names only up to the zero.
void copyName (String128 target, const char16* text)
{
	int32 i = 0;
	for (; text && i < 127 && text[i]; i++)
		target[i] = text[i];
	target[i] = 0;
}

} // namespace

//------------------------------------------------------------------------------------------------
// EditController

DEFINE_ABSTRACT_FCLASS (EditController, &ComponentBase::metaClass, 1);

EditController::EditController () = default;
EditController::~EditController () = default;

int32 EditController::getKnobMode ()
{
	return knobMode.load (std::memory_order_relaxed);
}

tresult EditController::queryInterface (const TUID iid, void** obj)
{
	if (answerInterface<IEditController> (this, iid, obj) || answerInterface<IEditController2> (this, iid, obj))
		return kResultOk;
	// The cast selects the IPluginBase face that belongs to ComponentBase. An ID matched nowhere
	// here falls through to the base, which knows the remaining faces.
	if (answerInterface<IPluginBase> (static_cast<ComponentBase*> (this), iid, obj))
		return kResultOk;
	return ComponentBase::queryInterface (iid, obj);
}

// Lets go of the parameters and both handler faces before the base drops the context and the peer.
// Afterwards beginEdit, performEdit and endEdit answer kResultFalse and the group calls
// kNotImplemented, until a handler is set again.
tresult EditController::terminate ()
{
	parameters.removeAll ();
	componentHandler = nullptr;
	componentHandler2 = nullptr;
	return ComponentBase::terminate ();
}

tresult EditController::getParameterInfo (int32 index, ParameterInfo& info)
{
	Parameter* parameter = parameters.getParameterByIndex (index);
	if (!parameter)
		return kResultFalse;
	// The caller gets a copy, and on failure its structure stays untouched.
	info = parameter->getInfo ();
	return kResultOk;
}

tresult EditController::getParameterInfoByTag (ParamID id, ParameterInfo& info)
{
	Parameter* parameter = parameters.getParameter (id);
	if (!parameter)
		return kResultFalse;
	info = parameter->getInfo ();
	return kResultOk;
}

tresult EditController::getParamStringByValue (ParamID id, double normalized, String128 text)
{
	Parameter* parameter = parameters.getParameter (id);
	if (!parameter || !text)
		return kResultFalse;
	parameter->toString (normalized, text);
	return kResultOk;
}

tresult EditController::getParamValueByString (ParamID id, const char16* text, double& normalized)
{
	Parameter* parameter = parameters.getParameter (id);
	if (!parameter)
		return kResultFalse;
	return parameter->fromString (text, normalized) ? kResultOk : kResultFalse;
}

// An unknown ID hands the value back unconverted, and plainParamToNormalized does the same. The
// caller cannot tell this from a parameter whose plain range equals the normalized one.
double EditController::normalizedParamToPlain (ParamID id, double normalized)
{
	Parameter* parameter = parameters.getParameter (id);
	return parameter ? parameter->toPlain (normalized) : normalized;
}

double EditController::plainParamToNormalized (ParamID id, double plain)
{
	Parameter* parameter = parameters.getParameter (id);
	return parameter ? parameter->toNormalized (plain) : plain;
}

// An unknown ID reads as 0, the same answer as a parameter standing at 0.
double EditController::getParamNormalized (ParamID id)
{
	Parameter* parameter = parameters.getParameter (id);
	return parameter ? parameter->getNormalized () : 0.;
}

// Changes the controller's own value and makes no call to the handler here. An edit that the host
// is to hear about goes through beginEdit, performEdit and endEdit.
tresult EditController::setParamNormalized (ParamID id, double normalized)
{
	Parameter* parameter = parameters.getParameter (id);
	if (!parameter)
		return kResultFalse;
	parameter->setNormalized (normalized);
	return kResultOk;
}

tresult EditController::setComponentHandler (IComponentHandler* handler)
{
	if (handler == componentHandler.get ())
		return kResultOk;
	componentHandler = IPtr<IComponentHandler>::share (handler);
	// Cleared before the query, because the new handler may lack the second interface. The group
	// calls would otherwise still reach the previous handler.
	componentHandler2 = nullptr;
	if (handler)
	{
		IComponentHandler2* second = nullptr;
		// The query result already carries a reference, which adopt takes over, so no release
		// follows.
		if (handler->queryInterface (IComponentHandler2::iid, (void**)&second) == kResultOk && second)
			componentHandler2 = IPtr<IComponentHandler2>::adopt (second);
	}
	return kResultOk;
}

tresult EditController::setKnobMode (int32 mode)
{
	knobMode.store (mode, std::memory_order_relaxed);
	return kResultOk;
}

tresult EditController::beginEdit (ParamID id)
{
	return componentHandler ? componentHandler->beginEdit (id) : kResultFalse;
}

tresult EditController::performEdit (ParamID id, double normalized)
{
	return componentHandler ? componentHandler->performEdit (id, normalized) : kResultFalse;
}

tresult EditController::endEdit (ParamID id)
{
	return componentHandler ? componentHandler->endEdit (id) : kResultFalse;
}

// This and the next three calls need the optional second interface. They answer kNotImplemented
// without it, even while the plain edit calls work.
tresult EditController::startGroupEdit ()
{
	return componentHandler2 ? componentHandler2->startGroupEdit () : kNotImplemented;
}

tresult EditController::finishGroupEdit ()
{
	return componentHandler2 ? componentHandler2->finishGroupEdit () : kNotImplemented;
}

tresult EditController::setDirty (TBool state)
{
	return componentHandler2 ? componentHandler2->setDirty (state) : kNotImplemented;
}

tresult EditController::requestOpenEditor (const char8* name)
{
	return componentHandler2 ? componentHandler2->requestOpenEditor (name) : kNotImplemented;
}

//------------------------------------------------------------------------------------------------
// Unit

DEFINE_ABSTRACT_FCLASS (Unit, nullptr, 1);

Unit::Unit (const char16* name, int32 unitId, int32 parentUnitId, int32 programListId)
{
	// Zeroes the whole structure first, so fields not set below and the tail of the name hold no
	// leftover memory.
	std::memset (&info, 0, sizeof (info));
	info.id = unitId;
	info.parentUnitId = parentUnitId;
	info.programListId = programListId;
	copyName (info.name, name);
}

void Unit::setName (const char16* name)
{
	copyName (info.name, name);
}

//------------------------------------------------------------------------------------------------
// ProgramList

DEFINE_ABSTRACT_FCLASS (ProgramList, nullptr, 1);

ProgramList::ProgramList (const char16* name, int32 listId, int32 unitId) : unitId (unitId)
{
	std::memset (&info, 0, sizeof (info));
	info.id = listId;
	copyName (info.name, name);
}

// The copy takes the names but not the attributes: it starts with one empty map per program.
// Sizing the maps to the names keeps an index that is valid for one vector valid for the other.
ProgramList::ProgramList (const ProgramList& other)
: FObject (), info (other.info), unitId (other.unitId), programNames (other.programNames),
  programInfos (other.programNames.size ())
{
}

tresult ProgramList::getProgramName (int32 index, String128 name)
{
	if (index < 0 || index >= countPrograms () || !name)
		return kResultFalse;
	copyName (name, programNames[index].c_str ());
	return kResultOk;
}

tresult ProgramList::setProgramName (int32 index, const char16* name)
{
	if (index < 0 || index >= countPrograms ())
		return kResultFalse;
	programNames[index] = name ? name : u"";
	return kResultOk;
}

tresult ProgramList::getProgramInfo (int32 index, const char8* attributeId, String128 value)
{
	if (index < 0 || index >= countPrograms () || !attributeId || !value)
		return kResultFalse;
	auto found = programInfos[index].find (attributeId);
	// An attribute stored with an empty value counts as absent, so setProgramInfo with a null
	// value hides an entry from readers.
	if (found == programInfos[index].end () || found->second.empty ())
		return kResultFalse;
	copyName (value, found->second.c_str ());
	return kResultOk;
}

// Names, attribute maps and the program count grow together, since the other methods use one index
// for all of them. Adding to a list of two programs returns 2.
int32 ProgramList::addProgram (const char16* name)
{
	programNames.emplace_back (name ? name : u"");
	programInfos.emplace_back ();
	info.programCount++;
	return countPrograms () - 1;
}

bool ProgramList::setProgramInfo (int32 index, const char8* attributeId, const char16* value)
{
	if (index < 0 || index >= countPrograms () || !attributeId)
		return false;
	programInfos[index][attributeId] = value ? value : u"";
	return true;
}

// Builds the parameter on the first call and returns the same one later. Names are copied at that
// moment, so add the programs before asking for it. The list ID doubles as the parameter ID and
// therefore must not collide with another parameter's.
Parameter* ProgramList::getParameter ()
{
	if (!parameter)
	{
		parameter = new StringListParameter (info.name, (ParamID)info.id, nullptr,
		                                     ParameterInfo::kCanAutomate | ParameterInfo::kIsList |
		                                         ParameterInfo::kIsProgramChange,
		                                     unitId);
		for (const std::u16string& name : programNames)
			parameter->appendString (name.c_str ());
	}
	return parameter;
}

//------------------------------------------------------------------------------------------------
// ProgramListWithPitchNames

DEFINE_ABSTRACT_FCLASS (ProgramListWithPitchNames, &ProgramList::metaClass, 1);

// Entries with an empty name do not count, in agreement with getPitchName. A program whose pitch
// names were all set to null answers kResultFalse although its map has entries.
tresult ProgramListWithPitchNames::hasPitchNames (int32 index)
{
	if (index < 0 || index >= (int32)pitchNames.size ())
		return kResultFalse;
	for (const auto& entry : pitchNames[index])
		if (!entry.second.empty ())
			return kResultOk;
	return kResultFalse;
}

tresult ProgramListWithPitchNames::getPitchName (int32 index, int16 pitch, String128 name)
{
	if (index < 0 || index >= (int32)pitchNames.size () || !name)
		return kResultFalse;
	auto found = pitchNames[index].find (pitch);
	if (found == pitchNames[index].end () || found->second.empty ())
		return kResultFalse;
	copyName (name, found->second.c_str ());
	return kResultOk;
}

// Grows the pitch maps in step with the programs, which keeps the maps of earlier programs and
// gives the new one an empty map.
int32 ProgramListWithPitchNames::addProgram (const char16* name)
{
	int32 index = ProgramList::addProgram (name);
	if (index >= 0)
		pitchNames.resize (index + 1);
	return index;
}

// A null name is stored as an empty entry rather than erased; removePitchName is what takes the
// entry out. Either way the dependents are told.
bool ProgramListWithPitchNames::setPitchName (int32 index, int16 pitch, const char16* name)
{
	if (index < 0 || index >= (int32)pitchNames.size ())
		return false;
	pitchNames[index][pitch] = name ? name : u"";
	notifyChanged (kChanged);
	return true;
}

bool ProgramListWithPitchNames::removePitchName (int32 index, int16 pitch)
{
	if (index < 0 || index >= (int32)pitchNames.size ())
		return false;
	// Nothing erased means nothing changed, so no notification goes out.
	if (pitchNames[index].erase (pitch) == 0)
		return false;
	notifyChanged (kChanged);
	return true;
}

//------------------------------------------------------------------------------------------------
// EditControllerEx1

DEFINE_ABSTRACT_FCLASS (EditControllerEx1, &EditController::metaClass, 1);

EditControllerEx1::EditControllerEx1 ()
{
	UpdateHandler::instance ();
}

EditControllerEx1::~EditControllerEx1 ()
{
	// A list may outlive the controller if someone else holds a reference. Without this step its
	// next change would call update on a destroyed object.
	for (auto& list : programLists)
		list->removeDependent (this);
	programLists.clear ();
	units.clear ();
	parameters.removeAll ();
}

tresult EditControllerEx1::queryInterface (const TUID iid, void** obj)
{
	if (answerInterface<IUnitInfo> (this, iid, obj))
		return kResultOk;
	return EditController::queryInterface (iid, obj);
}

// Called when a list this controller depends on reports a change. The message value is not
// examined, so every kind of message from a program list is passed to the host.
void EditControllerEx1::update (FUnknown* changed, int32 message)
{
	FObject* object = nullptr;
	if (!changed || changed->queryInterface (FObject::iid, (void**)&object) != kResultOk || !object)
		return;
	// The query added a reference; holding it here releases it on every path out.
	IPtr<FObject> held = IPtr<FObject>::adopt (object);
	// The recursive test also accepts ProgramListWithPitchNames, whose class names ProgramList as
	// its parent. It must come before the cast below.
	if (!object->isTypeOf ("ProgramList", true) || !componentHandler)
		return;
	// The change does not say which program it concerns, so -1 goes out in place of an index.
	notifyProgramListChange (static_cast<ProgramList*> (object)->getInfo ().id, -1);
}

tresult EditControllerEx1::getUnitInfo (int32 index, UnitInfo& info)
{
	if (index < 0 || index >= getUnitCount ())
		return kResultFalse;
	info = units[index]->getInfo ();
	return kResultOk;
}

tresult EditControllerEx1::getProgramListInfo (int32 index, ProgramListInfo& info)
{
	if (index < 0 || index >= getProgramListCount ())
		return kResultFalse;
	info = programLists[index]->getInfo ();
	return kResultOk;
}

// Returns a borrowed pointer. At most one list can match, as addProgramList refuses an ID already
// present.
ProgramList* EditControllerEx1::getProgramList (int32 listId) const
{
	for (const auto& list : programLists)
		if (list->getInfo ().id == listId)
			return list.get ();
	return nullptr;
}

tresult EditControllerEx1::getProgramName (int32 listId, int32 programIndex, String128 name)
{
	ProgramList* list = getProgramList (listId);
	return list ? list->getProgramName (programIndex, name) : kResultFalse;
}

tresult EditControllerEx1::getProgramInfo (int32 listId, int32 programIndex, const char8* attributeId,
                                           String128 value)
{
	ProgramList* list = getProgramList (listId);
	return list ? list->getProgramInfo (programIndex, attributeId, value) : kResultFalse;
}

tresult EditControllerEx1::hasProgramPitchNames (int32 listId, int32 programIndex)
{
	ProgramList* list = getProgramList (listId);
	return list ? list->hasPitchNames (programIndex) : kResultFalse;
}

tresult EditControllerEx1::getProgramPitchName (int32 listId, int32 programIndex, int16 pitch, String128 name)
{
	ProgramList* list = getProgramList (listId);
	return list ? list->getPitchName (programIndex, pitch, name) : kResultFalse;
}

tresult EditControllerEx1::setProgramName (int32 listId, int32 programIndex, const char16* name)
{
	ProgramList* list = getProgramList (listId);
	return list ? list->setProgramName (programIndex, name) : kResultFalse;
}

// Stores the ID without checking it against the units and without telling the host. Call
// notifyUnitSelection afterwards to report it.
tresult EditControllerEx1::selectUnit (int32 unitId)
{
	selectedUnit = unitId;
	return kResultOk;
}

tresult EditControllerEx1::notifyUnitSelection ()
{
	if (!componentHandler)
		return kResultFalse;
	// The unit interface is asked for anew on each call rather than kept, so the reference must be
	// released once the answer is stored.
	IUnitHandler* handler = nullptr;
	if (componentHandler->queryInterface (IUnitHandler::iid, (void**)&handler) != kResultOk || !handler)
		return kResultFalse;
	tresult result = handler->notifyUnitSelection (selectedUnit);
	handler->release ();
	return result;
}

tresult EditControllerEx1::notifyProgramListChange (int32 listId, int32 programIndex)
{
	if (!componentHandler)
		return kResultFalse;
	IUnitHandler* handler = nullptr;
	if (componentHandler->queryInterface (IUnitHandler::iid, (void**)&handler) != kResultOk || !handler)
		return kResultFalse;
	tresult result = handler->notifyProgramListChange (listId, programIndex);
	handler->release ();
	return result;
}

// Takes over the caller's reference. Unit IDs are not checked for duplicates, unlike list IDs.
bool EditControllerEx1::addUnit (Unit* unit)
{
	if (!unit)
		return false;
	units.push_back (IPtr<Unit>::adopt (unit));
	return true;
}

// Takes over the caller's reference even when it refuses a duplicate ID: the list is then
// released, so the caller must not use the pointer after false.
bool EditControllerEx1::addProgramList (ProgramList* list)
{
	if (!list)
		return false;
	if (getProgramList (list->getInfo ().id))
	{
		list->release ();
		return false;
	}
	programLists.push_back (IPtr<ProgramList>::adopt (list));
	// From here on changes of the list reach update; the destructor removes this link again.
	list->addDependent (this);
	return true;
}

} // namespace Kpx
