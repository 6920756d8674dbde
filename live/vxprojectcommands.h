// The live edition's project commands that work on the project's tracks and
// files: "Add Audio Tracks", "Delete Unused Audio Files", "Open Record
// Folder" and the key-command list ("File" / "Key Commands"). The command
// handler (vxcommands.cpp) answers whether each is possible and calls these.
// Main thread.
#pragma once

#include "core/ftypes.h"

#include <vector>

class MRoot;
class PMediaDescriptor;
class PPool;
class UWindow;

namespace VXProjectCommands {

/** The most tracks one "Add Audio Tracks" adds. */
constexpr int32 kMaxAddedTracks = 500;

/** Asks for a number of tracks (1 to 500) and their base name in the
 * skin's add-track dialog for audio tracks (without it, the number question
 * "Add Audio Tracks") and lets the port handler make that many mono audio
 * tracks as one undo step "Add Audio Tracks"; cancelled, nothing changes.
 * Answers the number made. */
int32 addAudioTracks (MRoot& root);

/** The pool's media that no event uses, now or in the undo history (an
 * audio event keeps its clip while any command holds it): those whose file
 * lies inside the project's audio folder (symbolic links and ".." resolved)
 * go to trash, the others only leave the pool (their files stay). */
void collectUnusedMedia (PPool& pool, std::vector<PMediaDescriptor*>& trash, std::vector<PMediaDescriptor*>& remove);

/** "Delete Unused Audio Files": tells "All audio files are used" when
 * nothing is unused; else asks first, moves the files of the trash list to
 * the desktop's trash and takes those media out of the pool, takes the
 * others out of the pool with their files left alone, tells "%d files
 * trashed" and marks the project for saving. Never while the transport or
 * the recorder records or takes are still being placed. Answers how many
 * files were trashed (-1 refused or cancelled). */
int32 deleteUnusedAudioFiles (MRoot& root);
/** Its question for that many unused files: true only on "Move to Trash";
 * Cancel is the default (Return). */
bool askToTrashUnusedFiles (int32 count);

/** Reveals the audio system's record folder in the desktop's file browser
 * (the file system's reveal: fixed argument vectors, never a shell). False
 * without a record folder or when nothing could be started. */
bool openRecordFolder ();

/** The tool window of the main window whose controller is of the class,
 * when one shows: brought to the front and answered. One its close box only
 * hid goes for good (a caller builds it anew over the current state);
 * null then, and without one. */
UWindow* frontToolWindow (const char8* controllerClass);

/** The key-command list window ("KeyCommandList", a tool window of the main
 * window): brought to the front when open, else made. */
UWindow* openKeyCommands ();
/** Marks a floating window the user types or chooses in as one that takes
 * the keyboard, and gives it the keyboard now; the window, or null. */
UWindow* takeKeys (UWindow* window);

/** Whether recording or its aftermath (takes still being finished or
 * placed into the project) is under way. */
bool isRecordingBusy (MRoot* root);

} // namespace VXProjectCommands
