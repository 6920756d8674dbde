#include "plugins/hosting/kpxcontextmenu.h"

#include "plugins/hosting/kpxguard.h"
#include "plugins/sdk/kpxcomponent.h"

#include "core/fmessage.h"
#include "core/fstring.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/views/uplugview.h"
#include "ui/views/uview.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (KpxContextMenuTarget, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (KpxContextMenu, &CmObject::metaClass, 0);

//------------------------------------------------------------------------
// KpxContextMenuTarget
//------------------------------------------------------------------------

KpxContextMenuTarget::KpxContextMenuTarget (FUnknown* target, int32 tag, bool deprecated)
: pluginTarget (target), tag (tag), deprecated (deprecated)
{
	if (pluginTarget)
		pluginTarget->addRef ();
}

KpxContextMenuTarget::~KpxContextMenuTarget ()
{
	if (pluginTarget)
		pluginTarget->release ();
}

int32 KpxContextMenuTarget::handleMessage (FMessage* message)
{
	if (!message || std::strcmp (message->getId (), "MenuSelect") != 0)
		return CmObject::handleMessage (message);
	if (pluginTarget)
		kpxGuard (
		    [this] {
			    if (deprecated)
				    static_cast<Kpx::IContextMenuTargetDeprecated*> (pluginTarget)->executeMenuItem (tag);
			    else
				    static_cast<Kpx::IContextMenuTarget*> (pluginTarget)->executeMenuItem (tag);
		    },
		    "context menu entry");
	return 1;
}

//------------------------------------------------------------------------
// KpxContextMenu
//------------------------------------------------------------------------

KpxContextMenu::KpxContextMenu (CmObject* effect, UView* plugView)
: effect (effect), plugView (plugView), rootMenu (new UMenu), currentMenu (rootMenu)
{
	if (effect)
		effect->addRef ();
	if (plugView)
		plugView->addRef ();
}

KpxContextMenu::~KpxContextMenu ()
{
	rootMenu->release ();
	targets.clear ();
	if (plugView)
		plugView->release ();
	if (effect)
		effect->release ();
}

tresult KpxContextMenu::queryInterface (const TUID iid, void** obj)
{
	if (Kpx::answerInterface<Kpx::IContextMenu> (this, iid, obj) ||
	    Kpx::answerInterface<Kpx::IContextMenuTarget> (this, iid, obj) ||
	    Kpx::answerInterface<Kpx::IContextMenuDeprecated> (this, iid, obj) ||
	    Kpx::answerInterface<Kpx::IContextMenuTargetDeprecated> (this, iid, obj))
		return kResultOk;
	return CmObject::queryInterface (iid, obj);
}

String KpxContextMenu::readName (const Kpx::String128 name)
{
	// A name without its terminator stops at 127 units.
	int32 length = 0;
	while (length < 127 && name[length] != 0)
		length++;
	String text;
	text.assign (name, length);
	return text;
}

void KpxContextMenu::indexMenu (UMenu* menu)
{
	for (int32 i = 0; i < menu->countItems (); i++)
	{
		UMenuItem* item = menu->getItem (i);
		entryIndex.push_back (item->getItemId ());
		if (UMenu* sub = item->getSubMenu (); sub && sub != menu)
		{
			indexMenu (sub);
			entryIndex.push_back (-1);
		}
	}
}

void KpxContextMenu::rebuildIndex ()
{
	entryIndex.clear ();
	indexMenu (rootMenu);
}

tresult KpxContextMenu::getEntry (int32 index, Kpx::ContextMenuItem& item, FUnknown** target, bool deprecated)
{
	if (index < 0 || index >= countEntries ())
		return kResultFalse;
	item = {};
	if (target)
		*target = nullptr;
	const int32 id = entryIndex[size_t (index)];
	if (id == -1)
	{
		item.flags = Kpx::ContextMenuItem::kIsGroupEnd;
		return kResultOk;
	}
	UMenuItem* entry = rootMenu->findItemById (id);
	if (!entry)
		return kResultFalse;
	item.tag = entry->getTag ();
	if (entry->isSeparator ())
		item.flags = Kpx::ContextMenuItem::kIsSeparator;
	else
	{
		// At most 127 units and the terminator.
		const String& title = entry->getTitle ();
		const int32 length = std::min<int32> (title.length (), 127);
		for (int32 i = 0; i < length; i++)
			item.name[i] = title.text16 ()[i];
		item.name[length] = 0;
	}
	if (!entry->isEnabled ())
		item.flags |= Kpx::ContextMenuItem::kIsDisabled;
	if (entry->getSubMenu ())
		item.flags |= Kpx::ContextMenuItem::kIsGroupStart;
	if (target)
	{
		// The plug-in's target in the form asked for (an entry added through
		// the other form answers it only when its object has it), else the
		// menu's own, so that a host entry runs through performEntry.
		FUnknown* face = nullptr;
		if (auto* wrapper = FCast<KpxContextMenuTarget> (entry->getTarget ()))
		{
			if (FUnknown* plugin = wrapper->getPluginTarget ())
			{
				void* asked = nullptr;
				const FUID& id = deprecated ? Kpx::IContextMenuTargetDeprecated::iid : Kpx::IContextMenuTarget::iid;
				kpxGuard ([&] {
					if (plugin->queryInterface (id.toTUID (), &asked) != kResultOk)
						asked = nullptr;
				});
				if (asked)
					face = deprecated ? static_cast<FUnknown*> (static_cast<Kpx::IContextMenuTargetDeprecated*> (asked))
					                  : static_cast<FUnknown*> (static_cast<Kpx::IContextMenuTarget*> (asked));
			}
		}
		else
		{
			face = deprecated ? static_cast<FUnknown*> (static_cast<Kpx::IContextMenuTargetDeprecated*> (this))
			                  : static_cast<FUnknown*> (static_cast<Kpx::IContextMenuTarget*> (this));
			face->addRef ();
		}
		*target = face;
	}
	return kResultOk;
}

tresult KpxContextMenu::addEntry (const Kpx::ContextMenuItem& item, FUnknown* target, bool deprecated)
{
	using Item = Kpx::ContextMenuItem;
	if (!currentMenu)
		return kResultFalse;
	if (!separatorAdded)
	{
		currentMenu->appendItem (kSeparatorTitle, 0, nullptr);
		separatorAdded = true;
	}
	const String name = readName (item.name);
	if ((item.flags & Item::kIsGroupStart) == Item::kIsGroupStart)
	{
		auto* group = new UMenu (name.text16 ());
		currentMenu->insertItem (group, 0);
		currentMenu = group;
	}
	else if ((item.flags & Item::kIsGroupEnd) == Item::kIsGroupEnd)
		currentMenu = currentMenu == rootMenu ? nullptr : currentMenu->getParentMenu ();
	else if (item.flags & Item::kIsSeparator)
		currentMenu->appendItem (kSeparatorTitle, 0, nullptr);
	else
	{
		auto wrapper = adoptPtr (new KpxContextMenuTarget (target, item.tag, deprecated));
		// An empty title makes no item: a plug-in's nameless entry shows as a blank.
		UCommandMenuItem* entry = currentMenu->appendItem (name.isEmpty () ? u" " : name.text16 (), item.tag, wrapper.get ());
		if (entry)
		{
			if (item.flags & Item::kIsDisabled)
			{
				entry->setFlags (UMenuItem::kManualEnabling, true);
				entry->setEnabled (false);
			}
			if (item.flags & Item::kIsChecked)
				entry->setChecked (true);
			targets.push_back (wrapper);
		}
	}
	rebuildIndex ();
	return kResultOk;
}

tresult KpxContextMenu::getItem (int32 index, Kpx::ContextMenuItem& item, Kpx::IContextMenuTarget** target)
{
	FUnknown* face = nullptr;
	const tresult result = getEntry (index, item, target ? &face : nullptr, false);
	if (target)
		*target = static_cast<Kpx::IContextMenuTarget*> (face);
	return result;
}

tresult KpxContextMenu::getItem (int32 index, Kpx::ContextMenuItem& item, Kpx::IContextMenuTargetDeprecated** target)
{
	FUnknown* face = nullptr;
	const tresult result = getEntry (index, item, target ? &face : nullptr, true);
	if (target)
		*target = static_cast<Kpx::IContextMenuTargetDeprecated*> (face);
	return result;
}

tresult KpxContextMenu::addItem (const Kpx::ContextMenuItem& item, Kpx::IContextMenuTarget* target)
{
	return addEntry (item, target, false);
}

tresult KpxContextMenu::addItem (const Kpx::ContextMenuItem& item, Kpx::IContextMenuTargetDeprecated* target)
{
	return addEntry (item, target, true);
}

tresult KpxContextMenu::showAt (int32 x, int32 y)
{
	if (!plugView || !rootMenu || rootMenu->countItems () == 0)
		return kResultFalse;
	UPoint where (x, y);
	plugView->localToScreen (where);
	auto keep = sharePtr (this);
	return rootMenu->popupAt (where.x, where.y, -1, nullptr, UMenu::kNoMark) == 0 ? kResultOk : kResultFalse;
}

tresult KpxContextMenu::performEntry (int32 tag)
{
	UMenuItem* entry = rootMenu->findItemByTag (tag);
	auto* command = entry ? FCast<UCommandMenuItem> (entry) : nullptr;
	if (!command)
		return kResultFalse;
	auto keep = sharePtr (this);
	command->select ();
	return kResultOk;
}

//--- Made for a plug-in's request -------------------------------------------

UView* KpxContextMenu::findHostView (IPlugView* view)
{
	UDesktop* desktop = UDesktop::instance ();
	if (!view || !desktop)
		return nullptr;
	struct ShowsView : UViewFilter
	{
		using UViewFilter::matches;
		IPlugView* wanted = nullptr;
		bool matches (UView* candidate) const override
		{
			auto* host = FCast<UPlugView> (candidate);
			return host && host->getPlugView () == wanted;
		}
	} filter;
	filter.wanted = view;
	for (int32 i = 0; i < desktop->countWindows (); i++)
		if (UWindow* window = desktop->getWindowAt (i))
			if (UView* found = window->findView (&filter, true))
				return found;
	return nullptr;
}

KpxContextMenu* KpxContextMenu::createFor (CmObject* effect, IPlugView* view, const Kpx::ParamID* parameterId)
{
	UView* host = findHostView (view);
	return host ? createFor (effect, host, parameterId) : nullptr;
}

KpxContextMenu* KpxContextMenu::createFor (CmObject* effect, UView* hostView, const Kpx::ParamID* parameterId)
{
	if (!hostView)
		return nullptr;
	auto menu = adoptPtr (new KpxContextMenu (effect, hostView));
	FMessage message ("ContextMenu");
	message.setObject ("Menu", menu->getMenu (), false);
	message.setObject ("BaseView", hostView, false);
	message.setObject ("Window", hostView->getWindow (), false);
	if (parameterId)
		message.setInt ("KPX3 ParamID", int64 (*parameterId));
	else
		message.setInt ("Global Wanted", 1);
	for (UView* view = hostView->getParent (); view; view = view->getParent ())
		view->handleMessage (&message);
	if (effect)
		effect->handleMessage (&message);
	menu->getMenu ()->hideRedundantSeparators ();
	menu->rebuildIndex ();
	return menu.detach ();
}
