// Macros: commands of the category "Macro" that perform other commands in
// order as one undoable step. They exist only while the command manager's
// macros are on (the application switches them off at start-up). Main
// thread.
#pragma once

#include "framework/commands/gcommand.h"

class GMacroCommand : public GCommand
{
public:
	DECLARE_CMCLASS (GMacroCommand, GCommand)

	GMacroCommand () = default;
	/** Category "Macro", no key, no group, no steps. */
	GMacroCommand (const char8* name, const char16* title);

	/** The manager renames (GCommandManager::renameMacro, which moves the
	 * key bindings along). */
	void setNameAndTitle (const char8* newName, const char16* newTitle);

	//--- Steps (borrowed commands, compared by identity)
	int32 countSteps () const { return (int32)steps.size (); }
	GCommand* getStep (int32 index) const;
	/** Refused (false) for the macro itself and for a macro that leads back
	 * to it. */
	bool appendCommand (GCommand* command);
	bool insertCommand (GCommand* command, int32 index);
	/** Takes out the first step that is the command. */
	bool removeCommand (GCommand* command);
	/** Takes out the step at the position: of a command used twice, the
	 * one meant. False past the steps. */
	bool removeStep (int32 index);
	bool contains (GCommand* command) const;
	/** Whether running the macro would run the command: a step, or a step
	 * of a macro among the steps, at any depth. */
	bool reaches (const GCommand* command) const;

	/** 0 while a modal dialog is open or without steps. Runs the steps with
	 * the key number in one process-wide action group, an idle step between
	 * them, stopping at a step that answers -1; the outermost macro names
	 * the step (1 when one was recorded, else the last step's answer). A
	 * macro already running (reached again through its own steps) answers
	 * -1 and runs nothing. */
	int32 perform (int32 keyNumber) override;
	/** The first step's canPerform; false without steps. */
	bool canPerform (FMessage* message) override;

private:
	std::vector<GCommand*> steps;
	bool running = false;
};
