#!/usr/bin/env python3
# Vorlo's bridge to the Taskwarrior to-do manager. Vorlo calls it from its scripts folder with
# the handler name as the first argument and the handler's text arguments after it; the whole
# argument list (list arguments included) also arrives as a JSON array on standard input. The
# reading handlers print a JSON array of records; the others print nothing. Any failure ends
# with a non-zero status and a message on standard error.
#
# Taskwarrior is always run with an argument list, never through a shell, and every text that
# came from Vorlo is passed after "--" or compared here, never parsed as a filter.

import json
import re
import subprocess
import sys
from datetime import datetime, timezone

TASK = "task"
TASK_OPTIONS = ["rc.confirmation=off", "rc.verbose=nothing", "rc.json.array=on", "rc.hooks=off"]
UUID = re.compile(r"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$")
PROJECT_PREFIX = "project:"

# The built-in lists: a filter of Taskwarrior virtual tags, or a report whose filter is used.
BUILT_IN_LISTS = {
    "FocusInbox": ("Inbox", ["+PENDING", "-PROJECT"], None),
    "FocusToday": ("Today", ["+PENDING", "(", "+TODAY", "or", "+OVERDUE", ")"], None),
    "FocusNextActions": ("Next", [], "next"),
    "FocusTickler": ("Scheduled", ["(", "+WAITING", "or", "+SCHEDULED", ")"], None),
    "FocusMaybe": ("Someday", ["+PENDING", "+someday"], None),
}


class BridgeError(Exception):
    pass


def run_task(arguments, capture=True):
    try:
        done = subprocess.run([TASK] + TASK_OPTIONS + arguments, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=25, check=False)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise BridgeError("task could not be run: %s" % error)
    if done.returncode != 0:
        raise BridgeError("task failed: %s" % done.stderr.decode("utf-8", "replace").strip())
    return done.stdout.decode("utf-8", "replace") if capture else ""


def export(filter_words, report=None):
    arguments = filter_words + ["export"] + ([report] if report else [])
    text = run_task(arguments).strip()
    if not text:
        return []
    tasks = json.loads(text)
    return [t for t in tasks if isinstance(t, dict) and isinstance(t.get("uuid"), str)]


def iso_date(value):
    # Taskwarrior writes UTC dates as 20261219T040045Z.
    try:
        moment = datetime.strptime(value, "%Y%m%dT%H%M%SZ").replace(tzinfo=timezone.utc)
    except (TypeError, ValueError):
        return None
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def notes_of(task):
    annotations = task.get("annotations") or []
    return "\n".join(a.get("description", "") for a in annotations if isinstance(a, dict))


def record_of(task, group):
    status = task.get("status", "")
    record = {
        "itemIdent": task["uuid"],
        "itemName": task.get("description", ""),
        "itemNotes": notes_of(task),
        "itemGroup": group,
        "itemStatus": "completed" if status == "completed" else ("canceled" if status == "deleted" else "open"),
        "itemTagNames": ", ".join(task.get("tags") or []),
        "itemProjectName": task.get("project", ""),
    }
    for key, field in (("itemDueDate", "due"), ("itemCreationDate", "entry"), ("itemCompletionDate", "end"),
                       ("itemActivationDate", "scheduled")):
        date = iso_date(task.get(field))
        if date:
            record[key] = date
    if status == "deleted":
        date = iso_date(task.get("end"))
        if date:
            record["itemCancellationDate"] = date
            record.pop("itemCompletionDate", None)
    return record


def checked_uuid(text):
    if not isinstance(text, str) or not UUID.match(text):
        raise BridgeError("not a to-do identifier")
    return text


def get_projects(_arguments):
    names = sorted({t.get("project") for t in export(["+PENDING"]) if t.get("project")})
    return [{"entryName": n, "entryIdent": PROJECT_PREFIX + n, "groupName": "Projects"} for n in names]


def get_items_for_lists_and_projects(arguments):
    if len(arguments) != 1 or not isinstance(arguments[0], list):
        raise BridgeError("get_itemsForListsAndProjects takes one list of identifiers")
    records = []
    seen = set()
    pending = None
    for ident in arguments[0]:
        if not isinstance(ident, str):
            continue
        if ident in BUILT_IN_LISTS:
            name, words, report = BUILT_IN_LISTS[ident]
            tasks = export(words, report)
            group = name
        elif ident.startswith(PROJECT_PREFIX):
            if pending is None:
                pending = export(["+PENDING"])
            project = ident[len(PROJECT_PREFIX):]
            tasks = [t for t in pending if t.get("project") == project]
            group = project
        else:
            continue
        for task in tasks:
            if task["uuid"] not in seen:
                seen.add(task["uuid"])
                records.append(record_of(task, group))
    return records


def get_item_for_item_id(arguments):
    uuid = checked_uuid(arguments[0] if arguments else None)
    return [record_of(t, t.get("project") or "Inbox") for t in export([uuid])]


def set_status(arguments):
    uuid = checked_uuid(arguments[0] if arguments else None)
    status = arguments[1] if len(arguments) > 1 else ""
    if status != "Completed":
        raise BridgeError("unknown status")
    run_task([uuid, "done"], capture=False)


def set_name(arguments):
    uuid = checked_uuid(arguments[0] if arguments else None)
    name = arguments[1] if len(arguments) > 1 and isinstance(arguments[1], str) else ""
    if not name.strip():
        raise BridgeError("a to-do needs a name")
    run_task([uuid, "modify", "--", name], capture=False)


def set_notes(arguments):
    uuid = checked_uuid(arguments[0] if arguments else None)
    notes = arguments[1] if len(arguments) > 1 and isinstance(arguments[1], str) else ""
    tasks = export([uuid])
    if not tasks:
        raise BridgeError("no such to-do")
    # Notes are the task's annotations: the old ones go, the new text becomes one annotation.
    for annotation in tasks[0].get("annotations") or []:
        text = annotation.get("description") if isinstance(annotation, dict) else None
        if text:
            run_task([uuid, "denotate", "--", text], capture=False)
    if notes.strip():
        run_task([uuid, "annotate", "--", notes], capture=False)


def show(arguments):
    # Taskwarrior has no window to bring forward; the identifier is checked and nothing else.
    checked_uuid(arguments[0] if arguments else None)


HANDLERS = {
    "get_projects": get_projects,
    "get_itemsForListsAndProjects": get_items_for_lists_and_projects,
    "get_itemForItemID": get_item_for_item_id,
    "show_toDoWithID": show,
    "setToDoStatus": set_status,
    "setName_toDoWithID": set_name,
    "setNotes_toDoWithID": set_notes,
}


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in HANDLERS:
        sys.stderr.write("unknown handler\n")
        return 2
    try:
        raw = sys.stdin.read()
        arguments = json.loads(raw) if raw.strip() else sys.argv[2:]
        if not isinstance(arguments, list):
            raise BridgeError("the arguments are not a list")
        answer = HANDLERS[sys.argv[1]](arguments)
    except (BridgeError, ValueError) as error:
        sys.stderr.write("%s\n" % error)
        return 1
    if answer is not None:
        sys.stdout.write(json.dumps(answer))
        sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
