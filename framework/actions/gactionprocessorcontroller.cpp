#include "framework/actions/gactionprocessorcontroller.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "objects/cmcontainer.h"
#include "ui/app/ualert.h"
#include "ui/values/ustringvalue.h"
#include "ui/values/uvalue.h"

#include <cstring>
#include <memory>

DEFINE_ABSTRACT_FCLASS (GActionFilterItem, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GActionProcessorController, &FController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GActionProcessorDef, &UMatrixDef::metaClass, 1);

namespace
{

std::vector<GActionFilterItem*>& filterItems ()
{
	static std::vector<GActionFilterItem*> items; // owned
	return items;
}

const char8* const kValueNames[] = {"activateSelected", "removeInactive", "branchesEnabled", "performUndo",
                                    "performRedo"};
constexpr int32 kFirstValueTag = GActionProcessorController::kActivateSelected;

constexpr int32 kUpArrow = 12;
constexpr int32 kDownArrow = 14;

} // namespace

//------------------------------------------------------------------------
GActionFilterItem::GActionFilterItem (CmObjectFilter* filter, bool owned, const char16* title)
: filter (filter), owned (owned), title (title ? title : u"")
{
}

GActionFilterItem::~GActionFilterItem ()
{
	if (owned)
		delete filter;
}

//------------------------------------------------------------------------
GActionProcessorController::GActionProcessorController (GActionProcessor* newHistory, CmObjectFilter* ownFilter)
: filter (ownFilter)
{
	for (int32 i = 0; i < int32 (std::size (kValueNames)); i++)
	{
		auto* value = new UValue;
		value->setTag (kFirstValueTag + i);
		value->setTarget (this, kFirstValueTag + i, false);
		values.push_back (value);
	}
	if (!filter && !filterItems ().empty ())
	{
		filterList = new UStringListValue;
		filterList->appendString (u"-");
		for (GActionFilterItem* item : filterItems ())
			filterList->appendString (item->getTitle ().text16 ());
		filterList->setValue (0);
		filterList->setTag (kFilterList);
		filterList->setTarget (this, kFilterList, false);
	}
	attach (newHistory);
	updateStates ();
}

GActionProcessorController::~GActionProcessorController ()
{
	detach ();
	for (UValue* value : values)
	{
		value->setTarget (nullptr, 0, false);
		value->release ();
	}
	if (filterList)
	{
		filterList->setTarget (nullptr, 0, false);
		filterList->release ();
	}
	delete filter;
}

void GActionProcessorController::attach (GActionProcessor* newHistory)
{
	history = newHistory;
	if (history)
	{
		history->addRef ();
		history->addDependent (this);
	}
}

void GActionProcessorController::detach ()
{
	if (GActionProcessor* old = std::exchange (history, nullptr))
	{
		old->removeDependent (this);
		old->release ();
	}
}

void GActionProcessorController::setProcessor (GActionProcessor* newHistory, bool notify)
{
	if (newHistory == history)
		return;
	detach ();
	attach (newHistory);
	selectedBranch = -1;
	if (notify)
	{
		updateStates ();
		notifyChanged (kStructureChanged);
	}
}

UValue* GActionProcessorController::valueOf (int32 tag) const
{
	const int32 index = tag - kFirstValueTag;
	return index >= 0 && index < int32 (values.size ()) ? values[size_t (index)] : nullptr;
}

int32 GActionProcessorController::getShownBranch () const
{
	if (selectedBranch >= 0)
		return selectedBranch;
	return history ? history->getActiveBranch () : 0;
}

bool GActionProcessorController::isShowingActiveBranch () const
{
	return !history || getShownBranch () == history->getActiveBranch ();
}

void GActionProcessorController::setSelectedBranch (int32 n)
{
	if (n < 0 || (history && n == history->getActiveBranch ()))
		n = -1;
	if (n == selectedBranch)
		return;
	selectedBranch = n;
	updateStates ();
	notifyChanged (kSelectionChanged);
}

CmObjectFilter* GActionProcessorController::getCurrentFilter () const
{
	if (filter)
		return filter;
	if (!filterList)
		return nullptr;
	const int32 index = filterList->getValue () - 1;
	const auto& items = filterItems ();
	return index >= 0 && index < int32 (items.size ()) ? items[size_t (index)]->getFilter () : nullptr;
}

void GActionProcessorController::updateStates ()
{
	valueOf (kActivateSelected)->setEnabled (!isShowingActiveBranch ());
	valueOf (kRemoveInactive)->setEnabled ((history ? history->countBranches () : 1) > 1);
	valueOf (kBranchesEnabled)->setValue (GActionProcessor::isUndoBranchesEnabled () ? 1 : 0);
}

UValue* GActionProcessorController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	if (std::strcmp (name, "filterList") == 0)
		return filterList;
	for (int32 i = 0; i < int32 (std::size (kValueNames)); i++)
		if (std::strcmp (name, kValueNames[i]) == 0)
			return values[size_t (i)];
	return nullptr;
}

bool GActionProcessorController::hasFeature (const char8* name) const
{
	if (!name)
		return false;
	if (std::strcmp (name, "hasFilters") == 0)
		return !filter && !filterItems ().empty ();
	if (std::strcmp (name, "showBranches") == 0)
		return GActionProcessor::isUndoBranchesEnabled ();
	return false;
}

int32 GActionProcessorController::handleControllerMessage (FMessage* message)
{
	if (message && message->hasId ("ModelCompare"))
	{
		FUnknown* model = message->getObject ("Model");
		return model && history && model == static_cast<FUnknown*> (static_cast<CmObject*> (history)) ? 1 : 0;
	}
	return FController::handleControllerMessage (message);
}

bool GActionProcessorController::confirmBranchRemoval ()
{
	const String continueText (getTranslatedLiteral ("Continue"));
	const String cancelText (getTranslatedLiteral ("Cancel"));
	const String message (getTranslatedLiteral ("This will remove all inactive redo branches.\n\nDo you want to continue?"));
	return runAlert (message.text16 (), 1, continueText.text16 (), cancelText.text16 ()) == 1;
}

void GActionProcessorController::updateFrom (CmObject* sender, int32 message)
{
	if (sender && history && sender == static_cast<CmObject*> (history))
	{
		if (history->getFlags () & GActionProcessor::kMultiStep)
			return; // the operation's end brings one update
		if (message == GHistoryChange::kAdded && selectedBranch != -1)
		{
			selectedBranch = -1;
			updateStates ();
			notifyChanged (kSelectionChanged);
		}
		updateStates ();
		notifyChanged ((history->getFlags () & GActionProcessor::kShapeChanged) ? kStructureChanged : kOtherChange);
		return;
	}
	auto* value = FCast<UValue> (sender);
	if (!value)
	{
		FController::updateFrom (sender, message);
		return;
	}
	if (value == filterList)
	{
		notifyChanged (kFilterChanged);
		return;
	}
	const bool on = value->getValue () != 0;
	switch (value->getTag ())
	{
		case kActivateSelected:
			if (on && selectedBranch != -1 && history && history->setActiveBranch (selectedBranch))
			{
				selectedBranch = -1;
				updateStates ();
				notifyChanged (kSelectionChanged);
			}
			break;
		case kRemoveInactive:
			if (on && history && history->countBranches () > 1)
			{
				if (!confirmBranchRemoval ())
					break;
				history->pruneBranches ();
			}
			break;
		case kBranchesEnabled:
			if (!on && GActionProcessor::anyHistoryHasBranches () && !confirmBranchRemoval ())
			{
				value->setValue (1);
				break;
			}
			GActionProcessor::setUndoBranchesEnabled (on);
			if (!history)
				updateStates ();
			break;
		case kPerformUndo:
			if (on && history)
			{
				if (CmObjectFilter* current = getCurrentFilter ())
					history->undoUntil (current);
				else
					history->undo ();
			}
			break;
		case kPerformRedo:
			if (on && history)
			{
				if (CmObjectFilter* current = getCurrentFilter ())
					history->redoUntil (current);
				else
					history->redo ();
			}
			break;
		default:
			FController::updateFrom (sender, message);
			break;
	}
}

void GActionProcessorController::registerFilterItem (CmObjectFilter* filter, bool owned, const char16* title)
{
	filterItems ().push_back (new GActionFilterItem (filter, owned, title));
}

int32 GActionProcessorController::countFilterItems ()
{
	return int32 (filterItems ().size ());
}

void GActionProcessorController::removeFilterItems ()
{
	for (GActionFilterItem* item : filterItems ())
		item->release ();
	filterItems ().clear ();
}

//------------------------------------------------------------------------
GActionProcessorDef::GActionProcessorDef (GActionProcessorController* owner) : controller (owner)
{
	if (controller)
	{
		controller->addRef ();
		controller->addDependent (this);
	}
	rebuildRows ();
}

GActionProcessorDef::~GActionProcessorDef ()
{
	clearRows ();
	if (controller)
	{
		controller->removeDependent (this);
		controller->release ();
	}
}

void GActionProcessorDef::clearRows ()
{
	for (GAction* action : rows)
		action->release ();
	rows.clear ();
}

GAction* GActionProcessorDef::getRowAction (int32 row) const
{
	return row >= 0 && row < countRows () ? rows[size_t (row)] : nullptr;
}

bool GActionProcessorDef::rebuildRows ()
{
	const int32 before = countRows ();
	clearRows ();
	int32 done = 0;
	GActionProcessor* history = controller ? controller->getProcessor () : nullptr;
	if (history)
	{
		CmObjectFilter* filter = controller->getCurrentFilter ();
		IActionIterator* walk = history->newIterator (controller->getSelectedBranch ());
		while (GAction* action = walk ? walk->nextAction () : nullptr)
		{
			if (filter && !action->acceptFilter (filter, 0))
				continue;
			action->addRef ();
			rows.push_back (action);
			if (action->getState () == GActionState::kDone)
				done++;
		}
		if (walk)
			walk->release ();
	}
	if (done == lastDone + 1 && countRows () == before)
	{
		lastDone = done - 1;
		return false;
	}
	lastDone = done - 1;
	rebuilds++;
	return true;
}

void GActionProcessorDef::refresh (bool rebuild)
{
	if (rebuild)
		rebuildRows ();
}

bool GActionProcessorDef::clickRow (int32 row)
{
	GActionProcessor* history = controller ? controller->getProcessor () : nullptr;
	if (!history || !controller->isShowingActiveBranch ())
		return false;
	if (row < 0 || row > countRows ())
		row = countRows (); // the empty row below the last step
	if (row - 1 == lastDone)
		return true;
	// The step before the clicked row's one in the history: every step up
	// to it is done, the clicked one and all below it undone.
	GAction* target = nullptr;
	if (GAction* clicked = getRowAction (row))
		target = clicked->getPreviousAction ();
	else if (countRows () > 0)
		target = rows.back ();
	const bool undoing = lastDone > row - 1;
	history->setMultiStep (true);
	for (int32 guard = 0; history->getUndoAction () != target && guard < 100000; guard++)
		if (!(undoing ? history->undo () : history->redo ()))
			break;
	history->setMultiStep (false);
	return true;
}

bool GActionProcessorDef::onKey (int32 virtualKey, int32 modifiers)
{
	if (!controller)
		return false;
	if (modifiers != 0 || (virtualKey != kUpArrow && virtualKey != kDownArrow))
		return false;
	if (controller->isShowingActiveBranch ())
		if (UValue* pulse =
		        controller->findValue (virtualKey == kUpArrow ? "performUndo" : "performRedo"))
		{
			pulse->setValueAndNotify (1);
			pulse->setValueAndNotify (0);
		}
	return true;
}

void GActionProcessorDef::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == controller)
	{
		if (message != GHistoryChange::kCleared && message != GHistoryChange::kMultiStepEnded)
			rebuildRows ();
		return;
	}
	UMatrixDef::updateFrom (sender, message);
}
