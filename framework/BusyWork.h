// Long work off the GUI thread while the GUI thread's windows stay alive.
#pragma once

#include <windows.h>

#include <functional>

// What the busy loop does with a message it takes from the queue.
enum class CBusyMessage { Drop, Dispatch };
// Decides, per input or posted message, while busy work runs. It runs on the
// GUI thread and may act on a message itself (and then drop it).
using CBusyMessageFilter = std::function<CBusyMessage(const MSG&)>;

// Runs work on a thread of its own and returns its result once it has ended.
// Meanwhile the calling GUI thread answers sent messages and repaints its
// windows, so the system never counts them as hung, but acts on no keyboard
// or mouse input: what arrives is thrown away, and so is what is still queued
// when the work ends; posted messages wait for the end of the work.
// With a filter, every input and posted message (up to the end of the work)
// goes to the filter instead, and is dispatched or dropped as it says; a
// WM_QUIT is posted again once the work has ended.
// An exception thrown by work is thrown again here.
bool AfxRunBusy(const std::function<bool()>& work, const CBusyMessageFilter& filter = nullptr);

// For a handler that must not return before the work has ended (the end of
// the session): called on the GUI thread while it waits in AfxRunBusy, runs
// the same loop (calls, texts, sent messages, painting, the filter) until the
// work has ended, then returns; AfxRunBusy returns the work's result once the
// handler is done. Anywhere else it returns at once.
void AfxWaitBusyWork();

// Runs fn on the GUI thread that waits in AfxRunBusy, and returns once it has
// run (an exception from fn is thrown again in the caller). Called on that
// thread itself, or while no busy work runs, fn runs directly.
void AfxCallOnGuiThread(const std::function<void()>& fn);

// Called on the thread of running busy work for a window of the GUI thread
// that waits for it: queues the window's next text and returns at once. The
// GUI thread sets every queued text, in order, before it runs a call from
// AfxCallOnGuiThread and before AfxRunBusy returns. False (nothing queued)
// on any other thread or for any other window.
bool AfxSetWindowTextFromWork(HWND hWnd, LPCSTR lpszString);
