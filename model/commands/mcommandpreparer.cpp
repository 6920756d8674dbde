#include "model/commands/mcommandpreparer.h"

#include "model/commands/mcommand.h"

MCommandPreparer::MCommandPreparer (MRoot* root, MMacroCommand* macro) : root (root), macro (macro)
{
	if (macro)
		macro->addRef ();
}

MCommandPreparer::~MCommandPreparer ()
{
	if (postMacro && postMacro->countCommands () > 0 && macro)
	{
		macro->addCommand (postMacro);
		postMacro = nullptr;
	}
	if (macro)
		macro->release ();
	if (postMacro)
		postMacro->release ();
}

MMacroCommand* MCommandPreparer::getMacro ()
{
	if (!macro)
		macro = new MMacroCommand;
	return macro;
}

void MCommandPreparer::addCommand (MCommand* command)
{
	if (command)
		getMacro ()->addCommand (command);
}

void MCommandPreparer::addPostCommand (MCommand* command)
{
	if (!command)
		return;
	if (!postMacro)
		postMacro = new MMacroCommand;
	postMacro->addCommand (command);
}

bool MCommandPreparer::isEmpty () const
{
	return !macro || macro->countCommands () == 0;
}

void MCommandPreparer::settlePostMacro ()
{
	if (!postMacro)
		return;
	if (postMacro->countCommands () > 0)
		getMacro ()->addCommand (postMacro);
	else
		postMacro->release ();
	postMacro = nullptr;
}

bool MCommandPreparer::commit (const char16* title)
{
	settlePostMacro ();
	bool submitted = false;
	if (macro && macro->countCommands () > 0)
		submitted = macro->submit (title, root);
	if (macro)
		macro->release ();
	macro = nullptr;
	return submitted;
}

bool MCommandPreparer::execute ()
{
	settlePostMacro ();
	if (macro && macro->countCommands () > 0)
		macro->execute ();
	return true;
}
