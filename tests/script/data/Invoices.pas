{ Invoice export: collects the unpaid invoices of a partner and writes
  them as payment orders. Run from the partner form. }
uses 'Common.pas', 'Banking.pas';

const
  MaxOrders = 500;
  DefaultCurrency = 'EUR';
  Separator: string = ';';

type
  TOrderState = (osNew, osSent, osRejected);

  TOrderItem = class(TObject)
  private
    FAmount: Double;
    FIban: String;
  public
    constructor Create(AAmount: Double; const AIban: String);
    destructor Destroy; override;
    function Describe(AWithIban: Boolean): String;
    class function Format(AValue: Double): String;
    property Amount: Double read FAmount write FAmount;
    property Iban: String read FIban;
  end;

  TUrgentItem = class(TOrderItem)
  public
    Priority: Integer;
    procedure Escalate(ALevel: Integer);
  end;

var
  Orders: TStringList;
  Total, Count: Double;
  State: TOrderState;

constructor TOrderItem.Create(AAmount: Double; const AIban: String);
begin
  FAmount := AAmount;
  FIban := AIban;
end;

destructor TOrderItem.Destroy;
begin
  inherited Destroy;
end;

function TOrderItem.Describe(AWithIban: Boolean): String;
begin
  Result := FloatToStr(FAmount);
  if AWithIban then
    Result := Result + Separator + FIban;
end;

class function TOrderItem.Format(AValue: Double): String;
begin
  Result := FormatFloat('0.00', AValue);
end;

procedure TUrgentItem.Escalate(ALevel: Integer);
begin
  Priority := Priority + ALevel;
end;

function SumOpen(APartner: Integer; var ACount: Integer): Double;
var
  Query: TKxQuery;
  Amount: Double;
  i: Integer;
begin
  Result := 0;
  ACount := 0;
  Query := TKxQuery.Create(nil);
  try
    Query.SQL.Text := 'select AMOUNT from INVOICE where PARTNER = :P and PAID = 0';
    Query.ParamByName('P').AsInteger := APartner;
    Query.Open;
    while not Query.Eof do
    begin
      Amount := Query.FieldByName('AMOUNT').AsFloat;
      case Round(Amount) of
        0: ;
        1..100: Result := Result + Amount;
      else
        begin
          Result := Result + Amount * 1.0;
          Inc(ACount);
        end;
      end;
      Query.Next;
    end;
  finally
    Query.Free;
  end;
end;

procedure WriteOrders(const AFileName: String);
  procedure WriteLine(const AText: String);
  begin
    Orders.Add(AText);
  end;
var
  i: Integer;
  Item: TOrderItem;
begin
  for i := 0 to Orders.Count - 1 do
  begin
    Item := TOrderItem(Orders.Objects[i]);
    WriteLine(Item.Describe(True));
  end;
  Orders.SaveToFile(AFileName);
end;

begin
  Orders := TStringList.Create;
  try
    Total := SumOpen(PartnerId, Count);
    if Total > 0 then
      WriteOrders('orders.txt')
    else
      ShowMessage('Nothing to pay (' + DefaultCurrency + ')');
  except
    on E: Exception do
      ShowMessage(E.Message);
  end;
  Orders.Free;
end.
