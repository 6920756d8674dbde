/*
 * Turns value changes from the find window's controls into searches in the buffer's editor view,
 * and keeps the search history and two options between uses. The constructor fills the values from
 * the settings group; from then on updateFrom picks the action by the value's tag, and search or
 * closeAndStore reads the current values back. After a search the focus request goes through the
 * messenger and arrives in handleControllerMessage. Editor view, window and history list are
 * looked up at each use instead of being cached, so each of them may be absent at that moment.
 */
#include "ui/texteditor/utextfindcontroller.h"

#include "components/fdefaults.h"
#include "core/buffer.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmstring.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/events/ueventhandlerregistry.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/texteditor/utexteditor.h"
#include "ui/texteditor/utexteditorview.h"
#include "values/ustringvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uframe.h"

#include <cstring>
#include <string>

DEFINE_ABSTRACT_FCLASS (UTextFindConroller, &UValueContainer::metaClass, 1);

namespace
{

constexpr const char8* kFindTemplateName = "FindTextDialog";
constexpr const char8* kFindHistoryKey = "FindHistory";
constexpr const char8* kFindMatchCaseKey = "Match Case";
constexpr const char8* kFindWholeWordKey = "Match Whole Word";

// The window of the find controller as the skin describes it.
constexpr const char8* kFindBuiltInTemplate = R"(<skin><templates>
<template name="FindTextDialog" title="Find" style="panelstyle|rememberpos|focusnavigation" size="50,50,320,90">
  <font name="label">
    <control class="combobox" name="findText" menu="history" style="border" just="left" size="10,10,200,20"/>
  </font>
  <button name="findNext" title="Find Next" size="230,10,80,scheme.buttonheight" attach="left"/>
  <button name="close" title="Close" size="230,findNext.bottom+5,80,scheme.buttonheight" attach="left"/>
  <checkbox name="matchCase" title="Match case" size="10,40,10,20" attach="left"/>
  <checkbox name="matchWholeWord" title="Match whole word" size="10,60,10,20" attach="left"/>
</template>
</templates></skin>)";

// Finds the control bound to one value.
class FindValueControlFilter : public UViewFilter
{
public:
	explicit FindValueControlFilter (UValue* value) : value (value) {}
	using UViewFilter::matches;
	// Compares the value pointer itself, so the control is found whatever its name or place in the
	// template. The type test must come first, because the cast is unchecked.
	bool matches (UView* view) const override
	{
		return view->isTypeOf ("UControl", true) && static_cast<UControl*> (view)->getValue () == value;
	}

private:
	UValue* value;
};

} // namespace

UTextFindConroller::UTextFindConroller (UTextEditorBuffer* buffer, const char8* groupName)
: model (buffer), name (groupName ? groupName : "")
{
	if (model)
		model->addRef ();
	FDefaults* group = settingsGroup ();
	CmLinkedList* history = historyList ();

	addStringValue (this, kFindText, "findText");
	addBoolValue (this, kFindNext, "findNext");
	addBoolValue (this, kClose, "close");
	int32 matchCase = 0, wholeWord = 0;
	if (group)
	{
		group->getInt (kFindMatchCaseKey, matchCase);
		group->getInt (kFindWholeWordKey, wholeWord);
	}
	// A stored number other than 0 counts as on; without a settings group both options start at 0.
	addBoolValue (this, kMatchCase, "matchCase")->setValue (matchCase != 0 ? 1 : 0);
	addBoolValue (this, kMatchWholeWord, "matchWholeWord")->setValue (wholeWord != 0 ? 1 : 0);
	auto* entries = static_cast<UStringListValue*> (addStringListValue (this, kHistory, "history"));

	// The limit counts the entries taken over, not the list position, so an object that is no
	// CmString uses up no place. Of 40 stored strings the first 31, the latest searches, are
	// loaded.
	for (int32 i = 0; history && i < history->size () && entries->count () < kMaxLoadedHistory; i++)
		if (auto* entry = FCast<CmString> (history->at (i)))
		{
			String text (*entry);
			text.toWideString ();
			entries->appendString (text.text16 ());
		}

	// The editor's selection when it is short, else the latest search.
	Buffer selected;
	UTextEditorView* view = editorView ();
	// The size is in bytes and must stay below 50: 24 characters are 48 bytes and are taken, 25
	// are 50 bytes and leave the choice to the history.
	if (view && view->getSelectedText (selected) && selected.getFillSize () < (uint32)kMaxSelectionBytes)
	{
		// The length comes from the fill size, and the copy supplies the terminating zero that
		// c_str needs.
		std::u16string text ((const char16*)selected.getAddress (), selected.getFillSize () / sizeof (char16));
		static_cast<UStringValue*> (findValueByTag (kFindText))->setText (ConstString (text.c_str ()));
	}
	else if (entries->count () > 0)
		static_cast<UStringValue*> (findValueByTag (kFindText))->setText (ConstString (entries->getStringAt (0)));

	// Registered last, when all values exist, so a key event finds a complete object.
	UEventHandlerRegistry::addHandler (this);
}

UTextFindConroller::~UTextFindConroller ()
{
	if (model)
		model->release ();
	UEventHandlerRegistry::removeHandler (this);
	// A focus request may still be waiting; delivered later it would reach a destroyed object.
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (this));
}

FDefaults* UTextFindConroller::settingsGroup () const
{
	// An empty name means no settings at all: historyList then gives null, and nothing is loaded
	// or stored.
	return name.isEmpty () ? nullptr : FDefaultPool::instance ().findGroup (name.text8 (), 0, true);
}

CmLinkedList* UTextFindConroller::historyList () const
{
	// Looked up at every use: the pool may replace its groups meanwhile.
	FDefaults* group = settingsGroup ();
	if (!group)
		return nullptr;
	// An object of another type under the key counts as missing and is replaced by a new list. The
	// list returned is the one in the group, so changing it changes the settings directly.
	if (auto* list = FCast<CmLinkedList> (group->getObject (kFindHistoryKey, "CmLinkedList")))
		return list;
	auto* list = new CmLinkedList;
	list->ownership = CmContainer::kOwns;
	group->setObject (kFindHistoryKey, list);
	return list;
}

UTextEditorView* UTextFindConroller::editorView () const
{
	return model ? model->getView () : nullptr;
}

int32 UTextFindConroller::getSearchOptions ()
{
	return (getIntValue (kMatchCase) != 0 ? 1 : 0) + (getIntValue (kMatchWholeWord) != 0 ? 2 : 0);
}

UWindow* UTextFindConroller::findWindow () const
{
	UDesktop* desktop = UDesktop::instance ();
	// The cast yields the same interface pointer that openDialog gives to setController; with
	// several base classes it can differ from the object's own address.
	return desktop ? desktop->findWindowByController (static_cast<IController*> (const_cast<UTextFindConroller*> (this)))
	               : nullptr;
}

UView* UTextFindConroller::findSearchField (UView* root) const
{
	FindValueControlFilter filter (const_cast<UTextFindConroller*> (this)->findValueByTag (kFindText));
	return root ? root->findView (&filter, true) : nullptr;
}

void UTextFindConroller::updateFrom (CmObject* sender, int32 message)
{
	if (!sender || !sender->isTypeOf ("UValue", true))
		return;
	auto* value = static_cast<UValue*> (sender);
	// Holds a reference until the method returns, in case closing or searching drops the others.
	auto keep = sharePtr (this);
	switch (value->getTag ())
	{
	case kClose:
		if (value->getValue () != 0)
			closeAndStore ();
		break;
	case kFindNext:
		if (value->getValue () != 0)
			search ();
		break;
	case kFindText:
		search ();
		break;
	// A changed option starts no search; it is read when the next one runs.
	default:
		break;
	}
}

void UTextFindConroller::search ()
{
	String text;
	getText (kFindText, text);
	UTextEditorView* view = editorView ();
	// Returns before the history is touched, so a text that could not be searched leaves no entry.
	if (text.isEmpty () || !view)
		return;
	text.toWideString ();
	auto* entries = static_cast<UStringListValue*> (findValueByTag (kHistory));
	// Removing before inserting keeps the entries unique: with a, b, c a search for c gives c, a,
	// b. The list is not cut here, so it can grow past the 31 loaded entries.
	const int32 present = entries->indexOf (text.text16 ());
	if (present >= 0)
		entries->removeAt (present);
	entries->insertStringAt (0, text.text16 ());

	auto keepView = sharePtr (view);
	// The history is already updated at this point, so a text that is not found is remembered too.
	view->find (text.text16 (), getSearchOptions ());

	// The focus goes back to the search field after the search.
	if (UWindow* window = findWindow ())
		if (UView* field = findSearchField (window))
		{
			// Posted instead of called, so the focus moves only after the current change has been
			// handled.
			auto* request = new FMessage ("requestFocus");
			request->setObject ("view", static_cast<CmObject*> (field), false);
			FMessenger::instance ()->post (static_cast<CmObject*> (this), request);
		}
}

void UTextFindConroller::closeAndStore ()
{
	if (UWindow* window = findWindow ())
		UWindow::postClose (window);
	auto* entries = static_cast<UStringListValue*> (findValueByTag (kHistory));
	if (CmLinkedList* history = historyList ())
	{
		// The stored list is rewritten from the shown one, so entries beyond the loading limit are
		// dropped here.
		history->removeAll ();
		history->ownership = CmContainer::kOwns;
		for (int32 i = 0; i < entries->count (); i++)
			history->append (new CmString (entries->getStringAt (i)));
	}
	if (FDefaults* group = settingsGroup ())
	{
		group->setInt (kFindMatchCaseKey, getIntValue (kMatchCase) != 0 ? 1 : 0);
		group->setInt (kFindWholeWordKey, getIntValue (kMatchWholeWord) != 0 ? 1 : 0);
	}
}

int32 UTextFindConroller::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	// A plain pointer comparison: a controller without a buffer answers 1 to a message without a
	// model.
	if (message->hasId ("ModelCompare"))
		return message->getCmObject ("Model") == model ? 1 : 0;
	if (message->hasId ("requestFocus"))
	{
		CmObject* view = message->getCmObject ("view");
		if (view && view->isTypeOf ("UView", true))
			static_cast<UView*> (view)->takeFocus ();
		return 1;
	}
	if (message->hasId ("Before Open"))
	{
		CmObject* window = message->getCmObject ("Window");
		if (window && window->isTypeOf ("UView", true))
			if (UView* field = findSearchField (static_cast<UView*> (window)))
				field->takeFocus ();
		return 1;
	}
	return 0;
}

bool UTextFindConroller::onKeyDown (const UKeyCode& key)
{
	if (key.virtualKey != kVKeyEscape || key.modifiers != 0)
		return false;
	// Only the find window's own Escape: the registry sees every key of the
	// program, and the other windows keep theirs.
	UWindow* window = findWindow ();
	UDesktop* desktop = UDesktop::instance ();
	UView* focus = desktop ? desktop->getFocusView () : nullptr;
	if (!window || !focus || focus->getWindow () != window)
		return false;
	// Posted, so the window is not closed while its own key event is still being handled.
	UWindow::postClose (window);
	return true;
}

const char8* UTextFindConroller::getBuiltInTemplate ()
{
	return kFindBuiltInTemplate;
}

UWindow* UTextFindConroller::openDialog (UDesktop* desktop, const char8* templateName)
{
	UIWizard& wizard = UIWizard::current ();
	if (!templateName || !*templateName)
	{
		templateName = kFindTemplateName;
		UIDescription* description = wizard.getDescription ();
		// The skin's own template wins, and the built-in text is added only when the lookup fails.
		// A template named by the caller gets no such fallback.
		if (!description || !description->findTemplate (templateName))
			wizard.addTemplateText (kFindBuiltInTemplate);
	}
	if (!desktop)
		desktop = UDesktop::instance ();
	// A find window closed before was only hidden: it comes back.
	if (UWindow* shown = findWindow ())
	{
		shown->open ();
		return shown;
	}
	UBaseView* content = wizard.createTemplateView (templateName, static_cast<IController*> (this));
	if (!content)
		return nullptr;
	// The template's frame places the window, and the content then moves to the window's origin.
	// The built-in 50,50,320,90 gives a window from 50, 50 to 370, 140 and a content of 320 by 90
	// at 0, 0.
	const URect frame = content->getFrame ();
	auto* window = new UPanel (URect (frame.left, frame.top, frame.left + frame.getWidth (), frame.top + frame.getHeight ()),
	                           (uint32)content->getWindowStyle (), content->getName ().text16 ());
	content->setFrame (URect (0, 0, frame.getWidth (), frame.getHeight ()), false);
	window->addView (content);
	// Must precede open: findWindow recognises the window by its controller.
	window->setController (static_cast<IController*> (this));
	window->setDefaultsName (name.text8 ());
	window->open ();
	return window;
}
