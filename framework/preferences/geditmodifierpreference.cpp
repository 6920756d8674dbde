/*
 * Carries the edit-modifier sets between the process-wide pool, a working copy and the settings
 * file, with attributes as the common form. makeWorkingCopy starts an editing session and
 * releaseView ends it; in between, storing and loading use the copy instead of the pool. Edits
 * made in the copy reach the pool through apply.
 */
#include "framework/preferences/geditmodifierpreference.h"

#include "components/applicationservices.h"
#include "core/iptr.h"
#include "framework/commands/geditmodifiers.h"
#include "framework/preferences/geditmodifierview.h"
#include "storage/attributefiles.h"
#include "storage/fattributes.h"

#include <utility>

DEFINE_FCLASS (GEditModifierPreference, &GPreference::metaClass, 0);

GEditModifierPreference::GEditModifierPreference (const char16* name) : GPreference (name) {}

// Only the base part is copied: the new page starts without a working copy or view, so two pages
// never release the same copy.
GEditModifierPreference::GEditModifierPreference (const GEditModifierPreference& other) : GPreference (other) {}

GEditModifierPreference::~GEditModifierPreference ()
{
	releaseView ();
}

bool GEditModifierPreference::storeAttributes (FAttributes& attributes)
{
	GEditModifierPool* pool = workingCopy ? workingCopy : &GEditModifierPool::instance ();
	return pool->storeAttributes (attributes);
}

bool GEditModifierPreference::loadAttributes (FAttributes& attributes)
{
	// The backup has to come before the load, which overwrites the masks the program registered.
	GEditModifierPool::takeBackup ();
	GEditModifierPool* pool = workingCopy ? workingCopy : &GEditModifierPool::instance ();
	pool->loadAttributes (attributes);
	if (GEditModifierView* shown = view.get ())
		shown->invalidateVisible ();
	return true;
}

void GEditModifierPreference::resetToDefault ()
{
	GEditModifierPool* backup = GEditModifierPool::backup ();
	if (!backup || !workingCopy)
		return;
	// Loading into the existing copy instead of replacing it keeps the pool pointer held by the
	// view valid.
	auto defaults = adoptPtr (new FAttributes);
	backup->storeAttributes (*defaults);
	workingCopy->loadAttributes (*defaults);
	if (GEditModifierView* shown = view.get ())
		shown->updateFrom (workingCopy, 1);
}

void GEditModifierPreference::apply ()
{
	if (!workingCopy)
		return;
	auto edited = adoptPtr (new FAttributes);
	workingCopy->storeAttributes (*edited);
	GEditModifierPool::instance ().loadAttributes (*edited);
}

GEditModifierPool* GEditModifierPreference::makeWorkingCopy ()
{
	if (!workingCopy)
		workingCopy = new GEditModifierPool (GEditModifierPool::instance ());
	return workingCopy;
}

GEditModifierView* GEditModifierPreference::getView () const
{
	return view.get ();
}

UView* GEditModifierPreference::createView (const URect& rect)
{
	URect area (rect);
	// A rectangle from 10 to 210 is 200 wide and becomes 10 to 360; the left edge stays.
	if (area.getWidth () < kMinViewWidth)
		area.right = area.left + kMinViewWidth;
	auto* page = new GEditModifierView (area, makeWorkingCopy ());
	view = page;
	return page;
}

void GEditModifierPreference::releaseView ()
{
	// The window may keep the view a little longer than the copy lives.
	if (GEditModifierView* shown = view.get ())
		shown->setPool (nullptr);
	view = nullptr;
	// The member is cleared before the release, so a second call, such as the destructor's, finds
	// nothing to release.
	if (workingCopy)
		std::exchange (workingCopy, nullptr)->release ();
}

bool GEditModifierPreference::getFullKey (String& out) const
{
	out.assign (kFileName);
	return true;
}

void GEditModifierPreference::save ()
{
	saved = saveAttributesFile (kFileName, kRootName, this, false);
}

void GEditModifierPreference::load ()
{
	// The sets as registered are the defaults, also when no file exists yet.
	GEditModifierPool::takeBackup ();
	loadAttributesFile (kFileName, kRootName, this);
}

bool registerEditModifierPreference ()
{
	GPreferenceManager* preferences = GPreferenceManager::instance ();
	if (!preferences)
		return false;
	// The path borrows this string's text, so the string must live until addPreference returns.
	String editing (getTranslatedLiteral ("Editing"));
	const char16* path[] = {editing.text16 (), nullptr};
	return preferences->addPreference (new GEditModifierPreference (getTranslatedLiteral ("Tool Modifiers")), path);
}
