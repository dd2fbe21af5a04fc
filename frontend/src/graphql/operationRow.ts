/** One GraphQL operation of the client, as data: the document text is composed from it. */
export interface OperationRow {
  /** Operation name as the server spells it; the root field is the same with a lower-case first letter. */
  readonly name: string;
  readonly kind: 'query' | 'mutation';
  /** Variable name and GraphQL type, in order. Absent: the operation takes no variables. */
  readonly variables?: readonly (readonly [string, string])[];
  /**
   * Selection under "data". Absent: "data" is selected as a scalar value;
   * null: "data" is not selected at all.
   */
  readonly data?: string | null;
  /** Uses the `MessageFields` fragment of type `Message`. */
  readonly usesMessageFields?: boolean;
  /** The root field's type, for a document that asks the operation several times over one fragment. */
  readonly responseType?: string;
  /** Envelope order of the call operations, or the call configuration's envelope without timeCost. */
  readonly envelope?: 'call' | 'noTimeCost';
}
