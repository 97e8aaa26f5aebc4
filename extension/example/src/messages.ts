// What the popup asks the worker, and the worker the recorder.
export type WorkerRequest =
  | { target: "worker"; type: "start"; tabId: number }
  | { target: "worker"; type: "stop" }
  | { target: "worker"; type: "state" };

export interface WorkerReply {
  recording: boolean;
  error?: string;
}

export interface RecorderRequest {
  target: "recorder";
  type: "start";
  streamId: string;
}

export function isWorkerRequest(message: unknown): message is WorkerRequest {
  if (typeof message !== "object" || message === null) return false;
  const request = message as Partial<WorkerRequest> & { tabId?: unknown };
  if (request.target !== "worker") return false;
  return request.type === "stop" || request.type === "state" ||
    (request.type === "start" && Number.isInteger(request.tabId));
}
