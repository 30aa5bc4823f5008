#pragma once

#include <ctime>
#include <optional>
#include <string>

// What a bridge knows of a visit whose door it started, kept beside the node's lock in the
// module's NODES folder (NODES/NODE<n>.BRG) from the door's start until the bridge sees the
// door exit. A bridge that was killed leaves it behind: the next bridge to serve the node
// finds there the visit whose end no bridge saw. Nothing is written where the folder is not
// the bridge's user's own (OpenNodesDir).
std::string VisitRecordName(int node);

void WriteVisitRecord(const std::string& nodesDir, int node, const std::string& player,
                      const std::string& peer, std::time_t start);
void RemoveVisitRecord(const std::string& nodesDir, int node);
// The record a bridge before this one left, as the log names the visit ("node 1, player
// "Bob", from 127.0.0.1:5555, 2027-01-03 01:27:42"); removed as it is read.
std::optional<std::string> TakeVisitRecord(const std::string& nodesDir, int node);
