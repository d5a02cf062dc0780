#!/usr/bin/env python3
"""Reads every .ics file of the given vdir folders with the icalendar module and prints, as
JSON, what it finds in each: the file's name, its one item's kind, UID and texts, and its
times in ISO form."""
import json
import os
import sys

from icalendar import Calendar


def text(component, name):
    value = component.get(name)
    return None if value is None else str(value)


def iso(component, name):
    if component.get(name) is None:
        return None
    return component.decoded(name).isoformat()


files = []
for folder in sys.argv[1:]:
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".ics"):
            continue
        with open(os.path.join(folder, name), "rb") as handle:
            calendar = Calendar.from_ical(handle.read())
        items = [c for c in calendar.subcomponents if c.name in ("VEVENT", "VTODO")]
        item = items[0]
        entry = {
            "name": name,
            "components": len(items),
            "kind": item.name,
            "uid": text(item, "uid"),
            "summary": text(item, "summary"),
            "description": text(item, "description"),
            "location": text(item, "location"),
            "status": text(item, "status"),
            "dtstart": iso(item, "dtstart"),
            "dtend": iso(item, "dtend"),
            "due": iso(item, "due"),
        }
        alarms = [c for c in item.subcomponents if c.name == "VALARM"]
        if alarms:
            entry["trigger"] = iso(alarms[0], "trigger")
            entry["alarm_action"] = text(alarms[0], "action")
            entry["alarm_description"] = text(alarms[0], "description")
        files.append(entry)
json.dump(files, sys.stdout)
