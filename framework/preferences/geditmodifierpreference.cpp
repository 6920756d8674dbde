#include "framework/preferences/geditmodifierpreference.h"

#include "components/applicationservices.h"
#include "core/iptr.h"
#include "framework/commands/geditmodifiers.h"
#include "storage/attributefiles.h"
#include "storage/fattributes.h"

#include <utility>

DEFINE_FCLASS (GEditModifierPreference, &GPreference::metaClass, 0);

GEditModifierPreference::GEditModifierPreference (const char16* name) : GPreference (name) {}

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
	GEditModifierPool::takeBackup ();
	GEditModifierPool* pool = workingCopy ? workingCopy : &GEditModifierPool::instance ();
	pool->loadAttributes (attributes);
	return true;
}

void GEditModifierPreference::resetToDefault ()
{
	GEditModifierPool* backup = GEditModifierPool::backup ();
	if (!backup || !workingCopy)
		return;
	auto defaults = adoptPtr (new FAttributes);
	backup->storeAttributes (*defaults);
	workingCopy->loadAttributes (*defaults);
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

void GEditModifierPreference::releaseView ()
{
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
	String editing (getTranslatedLiteral ("Editing"));
	const char16* path[] = {editing.text16 (), nullptr};
	return preferences->addPreference (new GEditModifierPreference (getTranslatedLiteral ("Tool Modifiers")), path);
}
