/*
 * Copies a plug-in's unit and program-list records into plain arrays, and answers questions about
 * parameters and programs through a tree of unit nodes. Tag and index lookups try a node's own
 * values first and then descend child by child; the enable and automation switches and the value
 * refresh walk the same tree. Choosing a program goes through the bank to the unit's program
 * value, and the selected index is read back from that value. Banks reach the controller through a
 * raw processor pointer, so detachValues has to run before the processor goes.
 */
#include "plugins/hosting/kpxunitnode.h"

#include "core/classfactory.h"
#include "core/fmessage.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/kpxguard.h"
#include "plugins/hosting/plugininstance.h"
#include "devices/presets/ppresetchoicevalue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

DEFINE_DEVICE_CLASS (KpxUnitNode, &PDeviceNode::metaClass, 0);
DEFINE_FCLASS (KpxUnitProgramList, &PPresetBank::metaClass, 0);

//------------------------------------------------------------------------
// KpxUnitState
//------------------------------------------------------------------------
bool KpxUnitState::read (Kpx::IUnitInfo* unitInfo, bool skipUnits)
{
	// Emptied before the null check, so a failed read leaves no records of an earlier one.
	units.clear ();
	programLists.clear ();
	if (!unitInfo)
		return false;
	bool ok = true;
	kpxGuard (
	    [&] {
		    if (!skipUnits)
		    {
			    // The count comes from the plug-in: a negative one gives no units, one above 4096
			    // is cut to 4096.
			    int32 count = std::clamp (unitInfo->getUnitCount (), 0, 4096);
			    for (int32 i = 0; i < count; i++)
			    {
				    Kpx::UnitInfo info {};
				    if (unitInfo->getUnitInfo (i, info) != kResultOk)
				    {
					    // This return leaves only the lambda, but it skips the program lists as
					    // well, so both arrays end empty.
					    units.clear ();
					    ok = false;
					    return;
				    }
				    // Ends the text in its last element, so a name the plug-in left unterminated
				    // can still be read as a string.
				    info.name[127] = 0;
				    units.push_back (info);
			    }
		    }
		    int32 lists = std::clamp (unitInfo->getProgramListCount (), 0, 4096);
		    for (int32 i = 0; i < lists; i++)
		    {
			    Kpx::ProgramListInfo info {};
			    if (unitInfo->getProgramListInfo (i, info) != kResultOk)
			    {
				    // The units read above stay; only the lists are dropped.
				    programLists.clear ();
				    ok = false;
				    return;
			    }
			    info.name[127] = 0;
			    programLists.push_back (info);
		    }
	    },
	    "unit information");
	return ok;
}

// The pointer leads into the array and holds only until the array changes, for example by the next
// read. With duplicate IDs the first record wins.
const Kpx::UnitInfo* KpxUnitState::findUnit (int32 unitId) const
{
	for (const Kpx::UnitInfo& unit : units)
		if (unit.id == unitId)
			return &unit;
	return nullptr;
}

const Kpx::ProgramListInfo* KpxUnitState::findProgramList (int32 listId) const
{
	for (const Kpx::ProgramListInfo& list : programLists)
		if (list.id == listId)
			return &list;
	return nullptr;
}

//------------------------------------------------------------------------
// KpxUnitProgramList
//------------------------------------------------------------------------
KpxUnitProgramList::KpxUnitProgramList (KpxCtrlInternalEffect* processor, const Kpx::ProgramListInfo& info)
: PPresetBank ("KpxUnitProgramList"), processor (processor), listId (info.id), programCount (std::max (0, info.programCount))
{
}

// True in every case: a caller learns that there is no name from the empty text, not from the
// result.
bool KpxUnitProgramList::getPresetName (int32 index, String& out)
{
	out.assign (u"");
	KpxEditController* controller = processor ? processor->getController () : nullptr;
	Kpx::IUnitInfo* unitInfo = controller ? controller->getUnitInfo () : nullptr;
	if (!unitInfo || index < 0 || index >= programCount)
		return true;
	Kpx::String128 name {};
	// Starts as a failure, so the name is taken only if the call itself has stored kResultOk.
	tresult result = kResultFalse;
	kpxGuard ([&] { result = unitInfo->getProgramName (listId, index, name); }, "getProgramName");
	name[127] = 0;
	if (result == kResultOk)
		out.assign (name);
	return true;
}

bool KpxUnitProgramList::hasProgramInterface ()
{
	KpxEditController* controller = processor ? processor->getController () : nullptr;
	return controller && controller->hasProgramListQuery ();
}

// The two arguments change places on the way: (7, 2) on list 3 asks the controller for (3, 2, 7).
bool KpxUnitProgramList::queryProgramInterface (int32 a, int32 b)
{
	KpxEditController* controller = processor ? processor->getController () : nullptr;
	return controller && controller->queryProgramList (listId, b, a);
}

bool KpxUnitProgramList::selectPreset (int32 index, PDeviceNode* target)
{
	auto* node = FCast<KpxUnitNode> (target);
	if (!node)
		return false;
	// A unit without a program value still gets the bank's own selection below.
	if (KpxParamValue* program = node->getProgramValue ())
		program->setValueAndNotify (index);
	// The qualified call is needed: recall is overridden to call selectPreset, so an unqualified
	// call would recurse without end.
	return PPresetBank::recall (index, target);
}

// The list keeps no selection of its own. Units that share it each read their own program value
// and can stand on different programs.
int32 KpxUnitProgramList::getSelectedIndex (PDeviceNode* node)
{
	auto* unit = FCast<KpxUnitNode> (node);
	KpxParamValue* program = unit ? unit->getProgramValue () : nullptr;
	return program ? (int32)program->getFloat () : 0;
}

bool KpxUnitProgramList::updateFromInfo (const Kpx::ProgramListInfo& info)
{
	if (info.id != listId)
		return false;
	int32 count = std::max (0, info.programCount);
	if (count != programCount)
	{
		// Programs come and go at the end of the list: the preset choice
		// values hear how many, from where.
		const int32 old = programCount;
		// Stored before the notification, so a dependent that asks for the count while being told
		// gets the new one.
		programCount = count;
		// The smaller count is the first index affected either way: 4 to 6 programs gives start 4
		// and change 2, 6 to 3 gives start 3 and change -3.
		presetsChanged (std::min (old, count), count - old);
	}
	// Posted for an equal count too, since as many programs as before may still have other names.
	postChange (1);
	return true;
}

//------------------------------------------------------------------------
// KpxUnitNode
//------------------------------------------------------------------------
KpxUnitNode::KpxUnitNode (const char8* key, const char16* name, FNode* parent, KpxCtrlInternalEffect* processor,
                          int32 unitId, const FUID* classId)
: PDeviceNode (key, name, parent), processor (processor), unitId (unitId)
{
	setClassNameString ("KpxUnitNode");
	setNodeFlag (0x4, true);
	if (classId)
		addClassId (*classId);
}

// Values and program list are shared with the other node by reference, not duplicated.
KpxUnitNode::KpxUnitNode (const KpxUnitNode& other)
: PDeviceNode (other),
  values (other.values),
  processor (other.processor),
  programList (other.programList),
  programValue (other.programValue),
  unitId (other.unitId),
  automationOn (other.automationOn),
  valuesEnabled (other.valuesEnabled)
{
}

KpxUnitNode::~KpxUnitNode ()
{
	detachValues ();
}

void KpxUnitNode::detachValues ()
{
	// Others may hold references to a value and keep it alive past this node, so each is detached
	// and not merely released.
	for (auto& value : values)
		value->detach ();
	values.clear ();
	// Holds no reference of its own, so it must not outlast the array that may have kept its value
	// alive.
	programValue = nullptr;
	// Another unit may still hold the same list; with the processor forgotten, its names come out
	// empty and its queries false.
	if (programList)
		programList->forgetProcessor ();
	programList = nullptr;
}

// Null for a child that is not a unit node; the tree walks test for that and pass over it.
KpxUnitNode* KpxUnitNode::childUnit (int32 index) const
{
	return FCast<KpxUnitNode> (getChild (index));
}

void KpxUnitNode::addParameterValue (KpxParamValue* value)
{
	// Takes a reference of its own; the caller keeps and releases its own.
	if (value)
		values.push_back (IPtr<KpxParamValue>::share (value));
}

int32 KpxUnitNode::getParameterTag (int32 index)
{
	return index >= 0 && index < (int32)values.size () ? values[(size_t)index]->getParameterTag () : -1;
}

KpxParamValue* KpxUnitNode::findOwnValue (int32 tag) const
{
	// Tags usually rise with the index: above the middle value's tag the
	// search runs backwards from the end; either way it visits every value.
	size_t n = values.size ();
	// With 1500 values tagged 4201 to 5700 the middle tag is 4951, so tag 5601 is met after 100
	// steps from the end instead of 1401 from the start. Were a tag present twice, the direction
	// would decide which value is found.
	if (n > 1000 && values[n / 2]->getParameterTag () < tag)
	{
		// The index is tested before it is decremented, so the body sees n - 1 down to 0 and the
		// unsigned counter ends the loop without wrapping inside it.
		for (size_t i = n; i-- > 0;)
			if (values[i]->getParameterTag () == tag)
				return values[i].get ();
		return nullptr;
	}
	for (const auto& value : values)
		if (value->getParameterTag () == tag)
			return value.get ();
	return nullptr;
}

UValue* KpxUnitNode::getParameterValue (int32 tag)
{
	return findOwnValue (tag);
}

bool KpxUnitNode::getParameterTitle (int32 tag, String& out) const
{
	KpxParamValue* value = findOwnValue (tag);
	if (!value)
		return false;
	out = value->getTitle ();
	return true;
}

bool KpxUnitNode::getParameterTitleAt (int32 index, String& out) const
{
	if (index < 0 || index >= (int32)values.size ())
		return false;
	out = values[(size_t)index]->getTitle ();
	return true;
}

bool KpxUnitNode::getParameterShortTitle (int32 tag, String& out, int32 maxLength) const
{
	if (!getParameterTitle (tag, out))
		return false;
	if (maxLength > 0 && maxLength < out.length ())
	{
		// Built apart from out, whose text it reads, and assigned only when complete.
		String cut (out.text16 (), maxLength, false);
		out = cut;
	}
	return true;
}

const char16* KpxUnitNode::getParameterTitleText (int32 tag)
{
	KpxParamValue* value = findOwnValue (tag);
	return value ? value->getTitle ().text16 () : u"";
}

bool KpxUnitNode::getParameterTagAndFlagAt (int32 index, int32& tag) const
{
	// Written before the flag is tested, so the caller has the tag even when the result is false.
	tag = index >= 0 && index < (int32)values.size () ? values[(size_t)index]->getParameterTag () : -1;
	return tag != -1 && getParameterFlag (tag);
}

const char8* KpxUnitNode::getParameterGroupKey (int32 tag)
{
	auto* parent = FCast<PDeviceNode> (getParent ());
	// A parent that is itself a unit node answers by asking its own parent, so the question climbs
	// to the first device node that is no unit.
	return parent ? parent->getParameterControlKey (tag) : nullptr;
}

bool KpxUnitNode::getParameterFlag (int32 tag) const
{
	// The values keep their flags while automation is off, so switching it on again restores the
	// answers.
	KpxParamValue* value = automationOn ? findOwnValue (tag) : nullptr;
	return value && (value->getFlags () & 0x2000) != 0;
}

int32 KpxUnitNode::handleMessage (FMessage* message)
{
	if (message && message->hasId ("updateParamValues"))
	{
		// Units below come first, and the message ends here with 1 without reaching the base
		// class.
		for (int32 i = 0; i < countChildren (); i++)
			if (KpxUnitNode* child = childUnit (i))
				child->handleMessage (message);
		if (programList)
			if (PPresetChoiceValue* choice = getPresetChoiceValue ())
			{
				choice->setValue (programList->getSelectedIndex (this));
				choice->notifyChanged (1);
				programList->notifyChanged (1);
			}
		return 1;
	}
	return PDeviceNode::handleMessage (message);
}

void KpxUnitNode::setValuesEnabled (bool enabled)
{
	// The walk stops at a node already in the wanted state; the nodes below it are not visited.
	if (enabled == valuesEnabled)
		return;
	valuesEnabled = enabled;
	for (int32 i = 0; i < countChildren (); i++)
		if (KpxUnitNode* child = childUnit (i))
			child->setValuesEnabled (enabled);
	for (auto& value : values)
		value->setEnabled (enabled);
	if (programList)
		if (PPresetChoiceValue* choice = getPresetChoiceValue ())
			choice->setEnabled (enabled);
}

void KpxUnitNode::setAutomationEnabled (bool enabled)
{
	// No early return here: the setting is passed down even if this node already has it.
	automationOn = enabled;
	for (int32 i = 0; i < countChildren (); i++)
		if (KpxUnitNode* child = childUnit (i))
			child->setAutomationEnabled (enabled);
}

int32 KpxUnitNode::countParametersDeep () const
{
	int32 count = (int32)values.size ();
	for (int32 i = 0; i < countChildren (); i++)
		if (KpxUnitNode* child = childUnit (i))
			count += child->countParametersDeep ();
	return count;
}

KpxParamValue* KpxUnitNode::getParameterValueAt (int32 index) const
{
	if (index < 0)
		return nullptr;
	if (index < (int32)values.size ())
		return values[(size_t)index].get ();
	// From here the index counts within the children, each taking up its whole subtree. With 1 own
	// value and children of 0 and 3 values, index 2 becomes 1, passes the empty child and picks
	// the second value of the other.
	index -= (int32)values.size ();
	for (int32 i = 0; i < countChildren (); i++)
		if (KpxUnitNode* child = childUnit (i))
		{
			int32 deep = child->countParametersDeep ();
			if (index < deep)
				return child->getParameterValueAt (index);
			index -= deep;
		}
	return nullptr;
}

KpxParamValue* KpxUnitNode::findParameterValueDeep (int32 tag) const
{
	if (KpxParamValue* own = findOwnValue (tag))
		return own;
	for (int32 i = 0; i < countChildren (); i++)
		if (KpxUnitNode* child = childUnit (i))
			if (KpxParamValue* found = child->findParameterValueDeep (tag))
				return found;
	return nullptr;
}

KpxUnitNode* KpxUnitNode::findUnitNodeOfTag (int32 tag)
{
	if (findOwnValue (tag))
		return this;
	for (int32 i = 0; i < countChildren (); i++)
		if (KpxUnitNode* child = childUnit (i))
			if (KpxUnitNode* found = child->findUnitNodeOfTag (tag))
				return found;
	return nullptr;
}

// The node itself is not tested, unlike in findUnitNodeOfTag: its own ID is found only if a node
// below has it too.
KpxUnitNode* KpxUnitNode::findUnitNodeById (int32 id) const
{
	for (int32 i = 0; i < countChildren (); i++)
		if (KpxUnitNode* child = childUnit (i))
		{
			if (child->unitId == id)
				return child;
			if (KpxUnitNode* found = child->findUnitNodeById (id))
				return found;
		}
	return nullptr;
}

KpxUnitProgramList* KpxUnitNode::findProgramListById (int32 listId) const
{
	if (programList && programList->getListId () == listId)
		return programList.get ();
	for (int32 i = 0; i < countChildren (); i++)
		if (KpxUnitNode* child = childUnit (i))
			if (child->programList && child->programList->getListId () == listId)
				return child->programList.get ();
	return nullptr;
}

KpxUnitNode* KpxUnitNode::findUnitNodeByKey (const char8* key, bool deep) const
{
	if (!key)
		return nullptr;
	for (int32 i = 0; i < countChildren (); i++)
		if (KpxUnitNode* child = childUnit (i))
		{
			// A child is tested before its subtree, and its subtree before the next child, so a
			// deep match in an early branch wins over a direct child further on.
			if (std::strcmp (child->getName (), key) == 0)
				return child;
			if (deep)
				if (KpxUnitNode* found = child->findUnitNodeByKey (key, true))
					return found;
		}
	return nullptr;
}
